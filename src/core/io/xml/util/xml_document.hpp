#pragma once
// The document operations of XSchemaBase (declared in x_schema_base.hpp):
// one root element per document, matched ignoring letter case; the prolog's
// comments, processing instructions and whitespace and everything after the
// root are ignored. Written documents start with the declaration
// <?xml version='1.0' encoding='UTF-8'?> on line 1 and end right after the
// root's end tag, with the layout of IndentingXMLStreamWriter.
// Included at the end of x_schema.hpp.

#include "core/io/xml/util/indenting_xml_stream_writer.hpp"
#include "core/io/xml/util/x_schema.hpp"
#include "core/io/xml/util/xml_names.hpp"

#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

namespace vaxo::core::io::xml::util {

template <typename T>
T XSchemaBase::readXml(const XSchema<T>& schema, XmlPullReader& reader) {
  std::optional<T> result;
  while (reader.hasNext()) {
    if (reader.next() != XmlEventType::StartElement) continue;
    const std::string_view name = reader.localName();
    if (!namesMatch(schema.tagName(), name)) {
      throw exception(reader.location(), "Expected root element <{}> but found <{}>", schema.tagName(), name);
    }
    if (result) throw exception(reader.location(), "Duplicate root element found");
    result.emplace(schema.parseInstance(reader));
  }
  if (!result) exception("No root element found");
  return std::move(*result);
}

template <typename T>
T XSchemaBase::readXml(const XSchema<T>& schema, std::istream& input) {
  XmlPullReader reader(input);
  return readXml(schema, reader);
}

template <typename T>
T XSchemaBase::readXml(const XSchema<T>& schema, const std::filesystem::path& file) {
  DocumentFile document(file);
  return readXml(schema, document.stream());
}

template <typename T>
void XSchemaBase::writeXml(const XSchema<T>& schema, const T& object, XMLStreamWriter& writer) {
  writer.writeStartDocument("UTF-8", "1.0");
  schema.writeWithTag(object, writer);
  writer.writeEndDocument();
  writer.flush();
}

template <typename T>
void XSchemaBase::writeXml(const XSchema<T>& schema, const T& object, std::ostream& output) {
  XmlTextWriter text(output);
  IndentingXMLStreamWriter indenting(text);
  writeXml(schema, object, static_cast<XMLStreamWriter&>(indenting));
  text.close();
}

template <typename T>
void XSchemaBase::writeXml(const XSchema<T>& schema, const T& object, const std::filesystem::path& file) {
  std::ostringstream document;
  writeXml(schema, object, static_cast<std::ostream&>(document));
  writeDocumentFile(file, document.view());
}

}  // namespace vaxo::core::io::xml::util
