#pragma once
// An output written as an in-place write would have it, but never seen
// half-made: what stands at the output name decides how (OutputPlace).
//
// - A new or replaced file is written under a temporary name in its final
//   target's folder (a link followed, the link kept) and put in place by
//   one rename once it is complete, so the name never holds a partial file:
//   a failure before the rename or a killed process leaves an earlier file
//   as it was; a sync of the folder that fails after the rename fails the
//   write with the new file already in place. The temporary file is
//   created exclusively (".<name>.vaxo~XXXXXX.tmp", or
//   ".vaxo~XXXXXX.tmp" beside a name too long for that), held with an flock
//   until it is committed or removed, removed by an end signal meanwhile,
//   and removed again unless commit() succeeded. It is made, renamed and
//   synced relative to its folder, opened once: for reading where its user
//   may read it, else (a 0300 folder) by name alone (O_PATH), which is all
//   that making, renaming and removing need. A killed run leaves it
//   behind unlocked; the first ReplacingFile of a run in that folder removes
//   such leftovers, and only those whose lock it can take (see
//   LockedTemporary); a folder that can't be read is not swept, and its
//   rename is made durable by a sync of its whole file system. The temporary is 0600 until commit() sets its final
//   mode just before the rename: a replaced file's mode without its set-id
//   bits, its group where the process may set it (its owner too for root);
//   a new file's 0666 less the umask. A hard-linked file is replaced by a
//   new one: its other names keep the old content.
// - A character device or FIFO is opened without following a link and must
//   be the very device or FIFO that was examined (its type, device and
//   inode); it, or a descriptor named
//   as /dev/stdout or /dev/fd/N, is written into directly: no temporary,
//   nothing renamed or removed, commit() has nothing left to do.
//
// The writer takes the descriptor, writes, and closes it, forcing its data
// to storage, before commit(). Errors name the output, never its temporary.
// One thread.
//
//   ReplacingFile out(target);
//   auto channel = BufferedOutputChannel::adoptFile(out.takeDescriptor(), out.target().string());
//   ... channel->close();
//   out.commit();

#include <filesystem>

#include "util/locked_temporary.hpp"
#include "util/normal_path.hpp"
#include "util/output_place.hpp"

namespace vaxo::util {

// Where an output name leads, in one spelling (leadPath, as an input's
// name is spelled): the final target of its links as locateOutput follows
// them, whether or not a file stands there yet, so that two names that lead
// to one file compare equal before either is made. A descriptor name, or
// one whose links can't be followed, is its own normalPath.
std::filesystem::path outputTarget(const std::filesystem::path& output);

// Makes the missing folders of that path, as `mkdir -p` makes the folders
// on its way: 0777 less the umask, but always writable and searchable by
// their owner, so that a run can make its files there whatever the umask.
// 0 once the path is a folder, else the error of the step that failed.
int makeFolders(const std::filesystem::path& folder);

// Whether a new file's missing folder is made, or the write refused.
enum class OutputFolder { Make, Existing };

class ReplacingFile {
 public:
  // Looks at the output name and prepares its writing: the refusals of
  // locateOutput; IoError "Could not create output directory: <folder>"
  // when the missing folder of a plain name cannot be made ("Could not
  // write <output> (No such file or directory)" for OutputFolder::Existing),
  // "Could not create <output>" or "Could not write <output>" with the
  // system's reason when the folder takes no new file or a device cannot be
  // opened.
  explicit ReplacingFile(std::filesystem::path target, OutputAccess access = OutputAccess::Sequential,
                         OutputFolder folder = OutputFolder::Make);
  // The same for an output already located: what was examined there is
  // what gets written, the name not looked up again. IoError "Output
  // <target> changed while it was opened: not written" when the device or
  // FIFO there is no longer the one examined (another one, a link, or a
  // file of another type under its inode number).
  ReplacingFile(OutputPlace place, std::filesystem::path target, OutputFolder folder = OutputFolder::Make);
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~ReplacingFile();

  // The output as it was named.
  const std::filesystem::path& target() const noexcept { return target_; }
  // Whether a regular file stood there and is replaced.
  bool replaces() const noexcept { return place_.kind == OutputPlace::Kind::ReplacedFile; }
  // Whether the output's folder was missing and has been made.
  bool madeFolder() const noexcept { return madeFolder_; }
  // The temporary file, empty where the output is written into directly.
  const std::filesystem::path& temporaryPath() const noexcept { return temporary_.path(); }

  // A descriptor open for writing, the caller's to close: a new one for
  // each call. IoError "Could not write <output> (<reason>)" when none is
  // left.
  int takeDescriptor();

  // Puts a file in place: its mode and owner set, renamed over the target,
  // and the folder's entry forced to storage. IoError "Could not write
  // <output> (<reason>)" when the mode cannot be set or the rename fails
  // (the earlier file kept), or the folder cannot be synced after the
  // rename (the new file then already in place, the earlier one gone).
  void commit();

 private:
  bool direct() const noexcept {
    return place_.kind == OutputPlace::Kind::Stream || place_.kind == OutputPlace::Kind::Descriptor;
  }
  void setMode() const;

  std::filesystem::path target_;
  OutputPlace place_;
  LockedTemporary temporary_;
  int direct_ = -1;  // the device, FIFO or descriptor written into, until taken
  int folder_ = -1;  // the folder of a new or replaced file, where its temporary lies
  bool folderReadable_ = true;  // folder_ is open for reading, not only a name (O_PATH)
  bool madeFolder_ = false;
  bool committed_ = false;
};

}  // namespace vaxo::util
