#pragma once
// Where an output name leads, as an in-place write would see it: the one
// place that knows what may stand at an output name and what a writer does
// with each kind of entry there.
//
// - A symbolic link is followed, hop by hop, to its final target; the link
//   stays and the target is what gets written. In a sticky world-writable
//   folder (/tmp) a link is followed only when it belongs to the user
//   running the command or to the folder's owner, as the kernel's
//   protected-symlinks rule has it for open(2). That is the name's last
//   part, hop by hop; a link among the folders on the way is the kernel's
//   to follow, under its own rule where fs.protected_symlinks is set.
// - A regular file there is replaced whole; nothing there means a new file
//   (a dangling link's target included, when its folder exists).
// - A character device or a FIFO is written into directly (/dev/null).
// - /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N, as written
//   or as a link's target, name a descriptor of this process, which is written through itself, never
//   reopened nor resolved to a name; one that is not open, not open for
//   writing, or a folder is refused here, before any input is read.
// - A folder, a socket or a block device is refused, and so is a name that
//   ends in "/" or whose last part is "." or "..".
//
// Nothing is created or opened here; ReplacingFile acts on the result.

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace vaxo::util {

// How a writer puts its bytes down: strictly in order, or moving back to
// patch what it wrote, which only a regular file takes.
enum class OutputAccess { Sequential, Seeking };

struct OutputPlace {
  enum class Kind {
    NewFile,       // nothing at `file` yet
    ReplacedFile,  // a regular file at `file`, to be replaced whole
    Stream,        // a character device or FIFO at `file`, written into
    Descriptor,    // an open descriptor of this process
  };
  Kind kind = Kind::NewFile;
  std::filesystem::path file;  // the final target of the name; empty for a descriptor
  int descriptor = -1;         // the descriptor's number, for Kind::Descriptor
  struct stat existing {};     // what was examined there: a replaced file's mode and owner, a stream's inode
  bool followedLink = false;   // the name was a link
};

// Where a name leads, its links followed hop by hop by the rules above:
// what locateOutput makes of a name, before any of it is refused, for a
// reader that puts a refusal in its own words (the preference store). The
// folders on the way are the kernel's to resolve.
struct FollowedName {
  enum class End {
    Entry,            // something that is no link stands at `file`: `status`
    Nothing,          // nothing at `file` (a dangling link's target, or the name itself)
    LinkToNoFolder,   // a link to `file`, whose folder does not exist
    LinkNotFollowed,  // the link at `file` is not followed: the sticky-folder rule
    Descriptor,       // `descriptor` of this process, named at `file`
    Failed,           // the look at `file` failed with `error` (ELOOP past 40 links)
  };
  End end = End::Nothing;
  std::filesystem::path file;
  struct stat status {};  // the lstat of an entry
  int descriptor = -1;
  int error = 0;
  bool followedLink = false;  // the name was a link
};
FollowedName followName(const std::filesystem::path& name);

// Where a name leads as the kernel's lookup would reach it, in one
// spelling whether or not a file stands there yet: absolute, free of "."
// and "..", and every symbolic link on its way followed, among its folders
// and at its last part, relative targets from the link's folder, a
// dangling link to its target's name, so that a name that leads to a file
// not made yet is that file's name. A name whose links loop (more than 40
// on its way) leads nowhere and is its own absolute, lexically normal form;
// so is the rest of a name after a part that does not exist or can't be
// looked at.
std::filesystem::path leadPath(const std::filesystem::path& name);

// The end of a refusal after its subject, for LinkNotFollowed: " is a link
// in a sticky world-writable folder (<link>) that belongs to neither you
// nor the folder's owner: not followed"; for LinkToNoFolder: " is a link to
// <target>, whose folder does not exist"; empty for any other end.
std::string refusalOf(const FollowedName& followed);

// IoError naming the output as given: "Output <name> names a folder" for a
// name ending in "/", "." or ".."; "Could not write <name> (Is a directory)"
// for a folder, a link to one, or a descriptor open on one; "Could not
// write <name> (Bad file descriptor)" for a descriptor not open; "Output
// <name> is not open for writing"; "Output <name> is a socket, not a file",
// "... is a block device, not a file"; "Output <name> is not a regular
// file, and this format is written out of order: give a regular file" for a
// stream or descriptor under OutputAccess::Seeking, "Output <name> is an
// open descriptor, and this format is written out of order into a file of
// its own: give a file name" for a descriptor on a regular file there;
// "Output <name> is a link in a
// sticky world-writable folder (<link>) that belongs to neither you nor the
// folder's owner: not followed"; "Output <name> is a link to <target>, whose
// folder does not exist"; "Could not write <name> (<reason>)" otherwise.
OutputPlace locateOutput(const std::filesystem::path& output, OutputAccess access = OutputAccess::Sequential);

// Whether what the place writes into is the file standard output writes,
// where a reader would read both (a FIFO, a socket, a regular file or a
// terminal, not /dev/null): then the command's own lines go to standard
// error, so that the output holds its data alone. Never so for a new or
// replaced file.
bool isStandardOutput(const OutputPlace& place);

// IoError "Could not write <output> (<the system's reason for error>)".
[[noreturn]] void failWrite(const std::filesystem::path& output, int error);

// What an entry that is no regular file is, in the words of a refusal: "a
// folder", "a FIFO", "a socket", "a character device", "a block device".
const char* entryKindOf(mode_t mode) noexcept;

// The folder an entry of that path lies in: "." for a bare name.
std::filesystem::path folderOf(const std::filesystem::path& path);

// The descriptor number that a name such as /dev/stdout or /proc/self/fd/3
// stands for as written (a relative name after the working folder, "."
// parts skipped), -1 for any other name: "a/../../dev/stdout" leads where
// the kernel resolves it, which a link among its parts may put anywhere.
int namedDescriptor(const std::filesystem::path& path);

}  // namespace vaxo::util
