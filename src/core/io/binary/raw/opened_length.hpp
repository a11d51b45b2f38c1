#pragma once
// The length a regular file had when a reader opened it, which the file
// must keep while it is read and which is all that is read of it: bytes
// appended later (a log still being recorded) are not the file that was
// opened. A file cut meanwhile reads to its new end without a fault, or
// reads as zeros through a mapping: only its length tells a reader that
// the end it met is not the file's. The buffered channel and the mapping
// each take one at their open, read no further than it and ask it at every
// end of file they meet, so every log reader fails on a cut log in one
// text, wherever the cut falls (inside the header, inside an entry, at an
// entry's start). A file that was already short when opened keeps its own
// words: its end is the one it had.
//
// A value; the descriptor it is asked about is the reader's. One thread at
// a time.
//
//   OpenedLength opened = OpenedLength::of(fd, path);
//   ... a read returns 0 ...: opened.require(fd);

#include <cstdint>
#include <filesystem>

namespace vaxo::core::io::binary::raw {

class OpenedLength {
 public:
  // Nothing to keep: a pipe, a FIFO or a device has no length to lose.
  OpenedLength() = default;
  // The length of the file open at fd now, when it is a regular file; path
  // names it in the error.
  static OpenedLength of(int fd, std::filesystem::path path);
  // A length already taken, of the file path names.
  OpenedLength(std::filesystem::path path, std::int64_t length) : path_(std::move(path)), length_(length) {}

  // IoError "<path> became shorter while it was read" when the file open at
  // fd is shorter now than at its open, "<path> changed while it was read"
  // when it has its length still but another modification time (written
  // again in place: the bytes read may be of both versions); a file that
  // grew was appended to, which leaves the bytes read as they were. A file
  // that can't be examined is taken as whole.
  void require(int fd) const;
  // IoError "<path> became shorter while it was read".
  [[noreturn]] void fail() const;
  // The length taken at the open; -1 for no regular file.
  std::int64_t length() const noexcept { return length_; }

 private:
  std::filesystem::path path_;  // for the error
  std::int64_t length_ = -1;    // -1 for no regular file
  std::int64_t modifiedSeconds_ = 0;
  std::int64_t modifiedNanoseconds_ = -1;  // -1 when not taken
};

// IoError "<path> changed while it was read": a file read twice that did
// not give the same bytes both times, though it kept its length (cut and
// written again).
[[noreturn]] void failChanged(const std::filesystem::path& path);

// A test seam: with VAXO_TEST_STOP_AT_READ=<offset> set, the process stops
// itself (SIGSTOP) each time a log reader comes to that byte offset from
// before it, about to read there or past it: once per pass over a log (a
// read behind the one before begins a pass), so that a test can cut the
// file while it is certainly being read, in the pass it chooses, at its
// first byte too. A mapping asks at offset 0 before it maps the file, the
// mapped log reader before each entry at its offset, a channel before each
// read(2) of its descriptor at the descriptor's offset.
void stopAtRead(std::int64_t offset) noexcept;
void stopAtReadOf(int fd) noexcept;

}  // namespace vaxo::core::io::binary::raw
