#pragma once
// A temporary file or folder of this run: created exclusively under the name
// prefix + the tool's tag "vaxo~" + six random letters or digits + suffix,
// and held with an exclusive flock on an open descriptor for as long as the
// object lives. On a file system without locks (an NFS mount whose lock
// service is out of reach) it is held unlocked: the run still writes, and
// the clean-up below, which cannot tell a live entry there, removes
// nothing. The tag is what tells the tool's own unfinished files from a
// person's (".run.csv.backup.tmp" is not ours); the lock tells a live one
// from the leftover of a killed run (a process id would not: ids are
// reused). A later run removes only tagged leftovers of its own pattern
// whose lock it can take, so never another run's data, nor one of its own
// inputs (RunInputs). Where that name would be longer
// than the folder takes, the name is "." + tag + six characters + suffix, so
// any output name the file system takes has a temporary name too.
//
// The object only creates and locks; removing what it made is its owner's,
// which does so before it lets go of the lock. Until then an end signal
// removes a temporary file (InterruptCleanup); a folder's owner registers
// its contents itself. One thread per object.
//
//   auto folder = LockedTemporary::create(LockedTemporary::Kind::Folder, dir, ".run.mat-tmp.", "");
//   ... use folder.path() ...; remove its files and the folder; folder.unlock();

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "util/interrupt_cleanup.hpp"

namespace vaxo::util {

class LockedTemporary {
 public:
  enum class Kind { File, Folder };

  // Marks every temporary name of the tool's, files inside its folders too.
  static constexpr std::string_view kTag = "vaxo~";
  // Ends every temporary file name of the tool's.
  static constexpr std::string_view kSuffix = ".tmp";

  // IoError "Could not create <subject> (<reason>)" when the folder takes
  // no new entry or its lock fails; the subject is the pattern's path unless
  // given. Nothing made is left behind by a failure, nor a fresh entry that
  // someone else locked first: it is removed and another one made. A file
  // gets mode, a folder 0700 and no suffix, whatever the umask: the run
  // must be able to use what it made. Given folderFd, a descriptor open on
  // folder, the entry is made relative to it, so that a folder renamed
  // meanwhile cannot redirect it.
  static LockedTemporary create(Kind kind, const std::filesystem::path& folder, std::string_view prefix,
                                std::string_view suffix, std::string_view subject = {}, mode_t mode = 0600,
                                int folderFd = -1);

  LockedTemporary() = default;
  LockedTemporary(LockedTemporary&& other) noexcept;
  LockedTemporary& operator=(LockedTemporary&& other) noexcept;
  LockedTemporary(const LockedTemporary&) = delete;
  LockedTemporary& operator=(const LockedTemporary&) = delete;
  // Lets go of the lock; the file or folder stays.
  ~LockedTemporary();

  const std::filesystem::path& path() const noexcept { return path_; }
  // Whether the entry is made and held by this object.
  bool held() const noexcept { return fd_ >= 0; }
  // The descriptor that holds the lock, open for reading and writing for a
  // file; -1 once let go.
  int descriptor() const noexcept { return fd_; }
  // Closes the held descriptor; a second call does nothing.
  void unlock() noexcept;

 private:
  LockedTemporary(std::filesystem::path path, int fd, InterruptCleanup cleanup)
      : path_(std::move(path)), fd_(fd), cleanup_(std::move(cleanup)) {}

  std::filesystem::path path_;
  int fd_ = -1;                // holds the flock
  InterruptCleanup cleanup_;  // a file's removal on an end signal while it is held
};

// The part of a temporary name before its six random characters: prefix +
// tag, or "." + tag where the whole name would not fit the folder.
std::string temporaryPrefix(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix);

// Removes from folder the entries of the kind asked named
// temporaryPrefix(folder, prefix, suffix) + six letters or digits + suffix
// whose exclusive flock can be taken at once and that are no input of this
// run (RunInputs): leftovers of runs that were killed. Of a folder, only the
// entries that ownEntry accepts, whose lock is free and that are no input
// are removed, and the folder goes only when that empties it.
// Whatever cannot be removed stays, without a message: a leftover never
// fails a run.
void removeLeftovers(LockedTemporary::Kind kind, const std::filesystem::path& folder, std::string_view prefix,
                     std::string_view suffix, bool (*ownEntry)(std::string_view name) = nullptr);

// Whether the name is one of the numbered files a temporary folder holds:
// tag + a decimal number + kSuffix ("vaxo~0.tmp").
bool isFolderFile(std::string_view name) noexcept;

// Removes from folder every leftover of the tool's own, whatever output it
// was for, under the rules of removeLeftovers: the files "." + tag + six
// letters or digits + kSuffix or "." + name + "." + tag + six + kSuffix,
// and the folders "." + tag + six or "." + name + "." + tag + six (a MAT
// export's ".<base>.mat-tmp.vaxo~XXXXXX"), of whose contents only the
// numbered files (isFolderFile) go. One listing of the folder serves all
// the outputs a run writes there.
void removeLeftoversIn(const std::filesystem::path& folder);

}  // namespace vaxo::util
