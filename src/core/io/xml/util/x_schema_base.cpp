/*
 * Supports the schema templates with code that needs no bound type: passing over an unwanted
 * element, naming a type, and opening or writing document files. A DocumentFile rejects unsuitable
 * paths while it is constructed, so its stream is open by the time a caller can ask for it.
 */
#include "core/io/xml/util/x_schema_base.hpp"

#include "util/atomic_file.hpp"
#include "util/errors.hpp"
#include "util/shown.hpp"

#include <cxxabi.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace vaxo::core::io::xml::util {

void XSchemaBase::skipUnknownElement(XmlPullReader& reader) {
  // The start tag the reader is on counts as one open element: for <a><b/></a> the depth goes 1,
  // 2, 1, 0 and the loop stops on </a>.
  int depth = 1;
  while (depth > 0 && reader.hasNext()) {
    const XmlEventType event = reader.next();
    if (event == XmlEventType::StartElement) {
      ++depth;
    } else if (event == XmlEventType::EndElement) {
      --depth;
    }
  }
}

std::string XSchemaBase::typeName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence std::free as the deleter.
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

namespace {

constexpr std::size_t kReadBuffer = 8192;

}  // namespace

struct XSchemaBase::DocumentFile::Impl {
  // Declared before the stream, so it is destroyed after the stream that uses it.
  std::array<char, kReadBuffer> buffer;
  std::ifstream stream;
};

XSchemaBase::DocumentFile::DocumentFile(const std::filesystem::path& file) : impl_(std::make_unique<Impl>()) {
  // Anything else than a file or a pipe would be read for ever (a device)
  // or not at all (a folder): refused before it is opened.
  struct stat status {};
  // A failed stat is not reported here; the open below then fails or succeeds by itself and
  // supplies the reason.
  if (::stat(file.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) throw vaxo::util::IoError(fmt::format("{} is a directory", vaxo::util::shown(file.native())));
    if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) {
      throw vaxo::util::IoError(fmt::format("{} is a device, not a file", vaxo::util::shown(file.native())));
    }
  }
  // Must precede open: libstdc++ ignores a buffer set on a file that is already open.
  impl_->stream.rdbuf()->pubsetbuf(impl_->buffer.data(), static_cast<std::streamsize>(impl_->buffer.size()));
  impl_->stream.open(file, std::ios::binary);
  if (!impl_->stream.is_open()) {
    const int error = errno;
    throw vaxo::util::IoError(fmt::format("{} ({})", vaxo::util::shown(file.native()), std::strerror(error != 0 ? error : ENOENT)));
  }
}

XSchemaBase::DocumentFile::~DocumentFile() = default;

std::istream& XSchemaBase::DocumentFile::stream() { return impl_->stream; }

void XSchemaBase::writeDocumentFile(const std::filesystem::path& file, std::string_view document) {
  vaxo::util::writeFileAtomically(file, document);
}

}  // namespace vaxo::core::io::xml::util
