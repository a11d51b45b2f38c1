#pragma once
// A temporary file or folder of this run: created exclusively under the name
// prefix + six random letters or digits + suffix, and held with an exclusive
// flock on an open descriptor for as long as the object lives. The lock is
// what tells a live temporary from the leftover of a killed run (a process
// id would not: ids are reused), so a later run removes only the leftovers
// of its own pattern whose lock it can take, and never another run's data.
//
// The object only creates and locks; removing what it made is its owner's,
// which does so before it lets go of the lock. One thread per object.
//
//   auto folder = LockedTemporary::create(LockedTemporary::Kind::Folder, dir, ".run.mat-tmp.", "");
//   ... use folder.path() ...; remove its files and the folder; folder.unlock();

#include <filesystem>
#include <string_view>

namespace vaxo::core::util {

class LockedTemporary {
 public:
  enum class Kind { File, Folder };

  // IoError "Could not create <subject> (<reason>)" when the folder takes
  // no new entry; the subject is <folder>/<prefix>XXXXXX<suffix> unless
  // given. A folder kind takes no suffix.
  static LockedTemporary create(Kind kind, const std::filesystem::path& folder, std::string_view prefix,
                                std::string_view suffix, std::string_view subject = {});

  LockedTemporary() = default;
  LockedTemporary(LockedTemporary&& other) noexcept;
  LockedTemporary& operator=(LockedTemporary&& other) noexcept;
  LockedTemporary(const LockedTemporary&) = delete;
  LockedTemporary& operator=(const LockedTemporary&) = delete;
  // Lets go of the lock; the file or folder stays.
  ~LockedTemporary();

  const std::filesystem::path& path() const noexcept { return path_; }
  bool locked() const noexcept { return fd_ >= 0; }
  // Closes the locked descriptor; a second call does nothing.
  void unlock() noexcept;

 private:
  LockedTemporary(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::filesystem::path path_;
  int fd_ = -1;  // holds the flock
};

// Removes from folder the entries of the kind asked named prefix + six
// letters or digits + suffix whose flock can be taken at once: leftovers of
// runs that were killed. Of a folder, only the entries that ownEntry accepts
// are removed, and the folder goes only when that empties it. Whatever
// cannot be removed stays, without a message: a leftover never fails a run.
void removeLeftovers(LockedTemporary::Kind kind, const std::filesystem::path& folder, std::string_view prefix,
                     std::string_view suffix, bool (*ownEntry)(std::string_view name) = nullptr);

}  // namespace vaxo::core::util
