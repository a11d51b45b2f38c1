#pragma once
// Reading OBJ and MTL files as text. A file is read whole into memory (one
// read per refill, no line-by-line system calls), then decoded: malformed
// UTF-8 becomes U+FFFD, a leading byte-order mark is dropped, and every tab
// becomes a space, so that a tab separates words as a space does. Lines end
// at LF, CR or CR LF; each is trimmed of characters up to U+0020 at both
// ends, and empty lines and lines starting with '#' are skipped.
//
// Only regular files are read: a FIFO or a device fails at once, without
// being opened. Failures raise IoError naming the path and the reason.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/descriptor.hpp"
#include "util/errors.hpp"

namespace vaxo::importers {

// A file holds more bytes than its reader takes.
class FileTooLargeError : public vaxo::util::IoError {
 public:
  using vaxo::util::IoError::IoError;
};

// A regular file open for reading, and its status as the open found it,
// so that a caller can tell which file it holds (device and inode) before
// it reads a byte. What is not a regular file is refused from its status
// before it is opened. Raises IoError naming the path and the reason.
class OpenFile {
 public:
  explicit OpenFile(const std::filesystem::path& path);
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  const struct stat& status() const noexcept { return status_; }
  // The file's bytes as they are, from the start; a file of more than
  // `limit` bytes raises FileTooLargeError, from its size before anything
  // is read, or once it has grown past the limit while read.
  std::string readAll(std::size_t limit = SIZE_MAX);

 private:
  std::filesystem::path path_;  // named in errors
  vaxo::util::Descriptor fd_;
  struct stat status_ {};
};

// OpenFile(path).readAll(limit).
std::string readFileBytes(const std::filesystem::path& path, std::size_t limit = SIZE_MAX);
// The decoded text of the file.
std::string readTextFile(const std::filesystem::path& path);

// Calls onLine(std::string_view) for every retained line of the text, in order.
template <class OnLine>
void forEachLine(std::string_view text, OnLine&& onLine) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    std::size_t first = at;
    std::size_t last = end;
    while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
    if (first < last && text[first] != '#') onLine(text.substr(first, last - first));
    at = end;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
  }
}

}  // namespace vaxo::importers
