#pragma once
// What a file is, as far as its status tells one file from another and
// from what stood under its inode number before: the device and inode, the
// size, and the modification and change times to the nanosecond. A file
// deleted gives its inode number back to the system, which may give it to
// the next file made on that device; that file was made later, so its
// change time differs, and whatever writes a file in place moves its times
// or its size. What an identity was taken of is the file that was examined
// then: a later status of the same identity is that file unchanged, and one
// that differs is another file or the same one changed since, which no
// caller can take for what it examined.
//
// Of a file replaced within one tick of the clock the system stamps files
// with (a few milliseconds) by one of the same size at the same inode
// number, the status cannot tell, and no identity made from it can.
//
//   const FileIdentity read = FileIdentity::of(openedStatus);
//   if (FileIdentity::of(namedStatus) == read) ...  // still what was read

#include <sys/stat.h>

#include <compare>
#include <cstdint>

namespace vaxo::util {

struct FileIdentity {
  struct Time {
    std::int64_t seconds = 0;
    std::int64_t nanos = 0;
    auto operator<=>(const Time&) const = default;
  };

  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  Time modified;
  Time changed;

  // Ordered field by field, so that identities key ordered maps and sets.
  auto operator<=>(const FileIdentity&) const = default;

  // The identity of the file of that status.
  static FileIdentity of(const struct stat& status) noexcept;
};

}  // namespace vaxo::util
