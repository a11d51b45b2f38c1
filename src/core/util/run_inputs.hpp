#pragma once
// What a writing command must know of its inputs before it writes: what
// kind of entry each one is, whether an output may be named after it, and a
// hold on each of its files for as long as the run lives.
//
// A held input is open with a shared flock. The clean-up of killed runs'
// leftovers removes only entries whose exclusive lock it can take, so an
// input that happens to carry a leftover's name (a killed run's partial
// file given back to salvage it) is never deleted by this run nor by
// another one running beside it. One thread per InputLocks.

#include <filesystem>
#include <vector>

namespace vaxo::core::util {

enum class EntryKind { Missing, File, Folder, Device, Stream, Other };

// The kind of entry a path names, following symbolic links: a character or
// block device is Device, a FIFO or socket Stream.
EntryKind entryKind(const std::filesystem::path& path);

// Whether an output name must be given for an existing input because none
// may be derived from it: it is no regular file (a FIFO, a device), or its
// path, as given or resolved, lies under /dev or /proc (/dev/stdin and
// /proc/self/fd/N name a descriptor, not a place for files). A missing input
// or a folder is the reader's to refuse: false.
bool needsOutputName(const std::filesystem::path& input);

class InputLocks {
 public:
  InputLocks() = default;
  InputLocks(const InputLocks&) = delete;
  InputLocks& operator=(const InputLocks&) = delete;
  // Lets go of every hold.
  ~InputLocks();

  // Holds the file path names, if it is a regular file; anything else can't
  // be taken for a leftover and is not opened (opening a FIFO would meet
  // its writer). Never fails: an input that can't be opened is reported by
  // the read that needs it.
  void hold(const std::filesystem::path& path);

 private:
  std::vector<int> fds_;  // each with a shared flock
};

}  // namespace vaxo::core::util
