#pragma once
// The stateless base of every element schema: the document operations
// (readXml, writeXml; defined in xml_document.hpp, which x_schema.hpp
// includes) and the builder of the binding's errors.
//
// Error texts are fixed {fmt} formats checked at compile time; the texts of
// the document (names, values) only ever travel as their arguments.
//
//   throw XSchemaBase::exception(reader.location(), "Unknown attribute for <{}>: \"{}\"", tag, name);

#include "core/io/xml/util/xml_pull_reader.hpp"
#include "core/io/xml/util/xml_stream_error.hpp"
#include "core/io/xml/util/xml_stream_writer.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace vaxo::core::io::xml::util {

template <typename T>
class XSchema;

class XSchemaBase {
 public:
  // The error for a place in the document; the caller throws it.
  template <typename... Args>
  static XmlStreamError exception(const XmlLocation& location, fmt::format_string<Args...> format, Args&&... args) {
    return XmlStreamError(location, fmt::format(format, std::forward<Args>(args)...));
  }
  // Throws the error without a place.
  template <typename... Args>
  [[noreturn]] static void exception(fmt::format_string<Args...> format, Args&&... args) {
    throw XmlStreamError(fmt::format(format, std::forward<Args>(args)...));
  }

  // Reads the document's one root element with the schema. The file form
  // reads the file through a buffered stream as the parse goes on, so a
  // pipe works and memory follows the document's tree, not its size; it
  // takes a regular file or a pipe (IoError with the path and reason when
  // it cannot be opened, "<path> is a directory" or "<path> is a device,
  // not a file" for those). The stream form leaves the stream open, the
  // reader form leaves the reader where the document ends.
  template <typename T>
  static T readXml(const XSchema<T>& schema, const std::filesystem::path& file);
  template <typename T>
  static T readXml(const XSchema<T>& schema, std::istream& input);
  template <typename T>
  static T readXml(const XSchema<T>& schema, XmlPullReader& reader);

  // Writes the object as one document. The file form writes a temporary
  // file beside the target and renames it into place: on failure the old
  // file stays as it was and no partial file remains. The stream form lays
  // the document out with IndentingXMLStreamWriter and leaves the stream
  // open; the writer form writes declaration, root and end of document.
  template <typename T>
  static void writeXml(const XSchema<T>& schema, const T& object, const std::filesystem::path& file);
  template <typename T>
  static void writeXml(const XSchema<T>& schema, const T& object, std::ostream& output);
  template <typename T>
  static void writeXml(const XSchema<T>& schema, const T& object, XMLStreamWriter& writer);

 public:
  // With the reader on a start tag: skips the element and everything in it,
  // returning on its end tag.
  static void skipUnknownElement(XmlPullReader& reader);
  // A readable name of a type, for messages.
  static std::string typeName(const std::type_info& type);

 protected:
  // A document file opened for reading with an 8192-byte buffer.
  class DocumentFile {
   public:
    explicit DocumentFile(const std::filesystem::path& file);
    ~DocumentFile();
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;
    std::istream& stream();

   private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
  };
  static void writeDocumentFile(const std::filesystem::path& file, std::string_view document);
};

}  // namespace vaxo::core::io::xml::util
