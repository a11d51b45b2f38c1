#include "importers/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fmt/format.h>
#include <span>

#include "util/descriptor.hpp"
#include "util/errors.hpp"
#include "util/shown.hpp"
#include "wirelet/utf8.hpp"

namespace vaxo::importers {

namespace {

[[noreturn]] void failWith(const std::filesystem::path& path, std::string_view reason) {
  throw vaxo::util::IoError(fmt::format("{} ({})", vaxo::util::shown(path.native()), reason));
}

// Well-formed text needs no copy through the lenient decoder (which would
// give the same text, only slower).
bool isValidUtf8(std::string_view bytes) {
  try {
    wirelet::Utf8::encodedLength(bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The names in a mesh may lead anywhere, /dev included: what is not a
// regular file is refused from its status, before an open that could wait
// for a writer or set a device going. The open is non-blocking all the
// same, and the caller's fstat settles a file swapped in between.
int openRegular(const std::filesystem::path& path) {
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) failWith(path, "not a regular file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) failWith(path, std::strerror(errno));
  return fd;
}

}  // namespace

OpenFile::OpenFile(const std::filesystem::path& path) : path_(path), fd_(openRegular(path)) {
  if (::fstat(fd_.get(), &status_) != 0) failWith(path, std::strerror(errno));
  if (!S_ISREG(status_.st_mode)) failWith(path, "not a regular file");
}

std::string OpenFile::readAll(std::size_t limit) {
  const auto tooLarge = [&] { throw FileTooLargeError(fmt::format("{} (file too large)", vaxo::util::shown(path_.native()))); };
  if (static_cast<std::uint64_t>(status_.st_size) > limit) tooLarge();

  std::string bytes;
  bytes.resize(static_cast<std::size_t>(status_.st_size));
  std::size_t have = 0;
  // The size fstat gave first, then whatever the file grew by since: the
  // extra read of a full file is one small read that finds the end.
  char more[16384];
  for (;;) {
    const bool inPlace = have < bytes.size();
    const ssize_t n = inPlace ? ::read(fd_.get(), bytes.data() + have, bytes.size() - have)
                              : ::read(fd_.get(), more, sizeof more);
    if (n < 0) {
      if (errno == EINTR) continue;
      failWith(path_, std::strerror(errno));
    }
    if (n == 0) break;
    if (!inPlace) {
      if (static_cast<std::size_t>(n) > limit - have) tooLarge();
      bytes.append(more, static_cast<std::size_t>(n));
    }
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  return bytes;
}

std::string readFileBytes(const std::filesystem::path& path, std::size_t limit) {
  return OpenFile(path).readAll(limit);
}

std::string readTextFile(const std::filesystem::path& path) {
  std::string bytes = readFileBytes(path);
  std::string text;
  if (isValidUtf8(bytes)) {
    text = std::move(bytes);
  } else {
    wirelet::DefaultUtf8Decoder::instance().decode(std::as_bytes(std::span(bytes.data(), bytes.size())), text);
  }
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::replace(text.begin(), text.end(), '\t', ' ');
  return text;
}

}  // namespace vaxo::importers
