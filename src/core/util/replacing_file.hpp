#pragma once
// An output written under a temporary name in its target's folder and put in
// place by one rename once it is complete, so that the target name never
// holds a partial file: a failure (or a killed process) leaves an earlier
// file of that name as it was. The temporary file is created exclusively
// (".<name>.vaxo~XXXXXX.tmp", or ".vaxo~XXXXXX.tmp" beside a name too long
// for that), held with an flock until it is committed or removed, removed
// by an end signal (SIGINT, SIGTERM) meanwhile, and removed again unless
// commit() succeeded. A killed run leaves it behind unlocked; the next
// ReplacingFile for the same target removes such leftovers, and only those
// whose lock it can take (see LockedTemporary).
//
// The writer of the contents opens the temporary path itself and closes it,
// forcing its data to storage, before commit(). One thread.
//
//   ReplacingFile out(target);
//   auto channel = BufferedOutputChannel::createFile(out.temporaryPath());
//   ... channel->close();
//   out.commit();

#include <filesystem>

#include "core/util/locked_temporary.hpp"

namespace vaxo::core::util {

// Whether the two paths name one file: the same path once made absolute and
// free of "." and ".." and symbolic links, or two names of one inode.
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// One spelling per path, whether or not it exists yet: absolute, and free of
// "." and ".." and of the symbolic links among its existing parts.
std::filesystem::path normalPath(const std::filesystem::path& path);

class ReplacingFile {
 public:
  // Creates the temporary file beside the target. IoError "Could not create
  // output directory: <folder>" when the target's folder cannot be made,
  // "Could not create <path>" with the system's reason when the folder takes
  // no new file.
  explicit ReplacingFile(std::filesystem::path target);
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~ReplacingFile();

  const std::filesystem::path& target() const noexcept { return target_; }
  const std::filesystem::path& temporaryPath() const noexcept { return temporary_.path(); }

  // Renames the temporary file over the target and forces the folder's
  // entry to storage. IoError with the system's reason when the rename fails.
  void commit();

 private:
  std::filesystem::path target_;
  LockedTemporary temporary_;
  bool committed_ = false;
};

}  // namespace vaxo::core::util
