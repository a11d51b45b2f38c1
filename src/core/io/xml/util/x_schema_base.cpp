#include "core/io/xml/util/x_schema_base.hpp"

#include "core/util/atomic_file.hpp"
#include "core/util/errors.hpp"

#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace vaxo::core::io::xml::util {

void XSchemaBase::skipUnknownElement(XmlPullReader& reader) {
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
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

std::string XSchemaBase::readDocumentFile(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream.is_open()) {
    const int error = errno;
    throw core::util::IoError(fmt::format("{} ({})", file.string(), std::strerror(error != 0 ? error : ENOENT)));
  }
  std::string document((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad()) throw core::util::IoError("Could not read the XML document");
  return document;
}

void XSchemaBase::writeDocumentFile(const std::filesystem::path& file, std::string_view document) {
  core::util::writeFileAtomically(file, document);
}

}  // namespace vaxo::core::io::xml::util
