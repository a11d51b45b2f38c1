#pragma once
// What a writing command must know of its inputs before it writes: what
// kind of entry each one is, whether an output may be named after it, and
// which files are its inputs, so that no clean-up of this process takes one.
//
// An input is told by what was examined of it (FileIdentity: device,
// inode, size and times), and by its one spelling (leadPath: where its name
// leads, through a dangling link too), both recorded once when it is added:
// nothing is held open, so a run of any number of inputs, models or images
// holds no descriptor for them, and an output is compared with all of them
// at the cost of one look-up, not one per input. A file made under the
// inode number of an input deleted since is not that input; nor, by another
// name, is an input changed since it was added, which is known by its own
// path alone. The clean-up of killed runs' leftovers
// (removeLeftovers, removeLeftoversIn) passes over every entry that is an
// input of a live RunInputs of this process, so an input that happens to
// carry a leftover's name (a killed run's partial file given back to
// salvage it) is never deleted by the run that reads it. One thread per
// RunInputs; the clean-up may ask from any thread.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "util/file_identity.hpp"

namespace vaxo::util {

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

class RunInputs {
 public:
  RunInputs() = default;
  RunInputs(const RunInputs&) = delete;
  RunInputs& operator=(const RunInputs&) = delete;
  // The inputs it added are no longer this run's.
  ~RunInputs();

  // Records the entry path names. Only a regular file can be taken for a
  // leftover, so only one is kept from the clean-up. Never fails: an input
  // that can't be examined is reported by the read that needs it.
  void add(const std::filesystem::path& path);

  // Whether path names an input added here: the same path once resolved,
  // or another name of the same file as it was examined.
  bool contains(const std::filesystem::path& path) const;

 private:
  // The path's leadPath, its folder's as add() resolved it for an input
  // of that folder, else resolved now; entry gets the status of what it
  // names, links followed, where that exists.
  std::filesystem::path spelling(const std::filesystem::path& path, std::optional<struct stat>& entry) const;
  // Resolves the folder of an input being added once for the run: the
  // inputs of a run mostly share a few, and resolving one costs a look at
  // each of its parts.
  void resolveFolder(const std::filesystem::path& path);

  // Paths by their text: a leadPath has one spelling, and a hash of it
  // costs less than a comparison of paths part by part.
  std::unordered_set<std::string> names_;                           // each input's leadPath
  std::unordered_map<std::string, std::filesystem::path> folders_;  // an input's folder as named -> its leadPath
  std::set<FileIdentity> identities_;                               // each existing input's, links followed
  std::vector<FileIdentity> kept_;  // the regular files, in the process's set while this lives
};

// Whether the entry of that status is an input of a live RunInputs.
bool isRunInput(const struct stat& status);

}  // namespace vaxo::util
