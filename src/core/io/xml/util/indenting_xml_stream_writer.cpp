/*
 * Forwards a document's write calls to the wrapped writer and adds line feeds and indentation
 * before tags on the way. The depth and the child flag carry the layout from one call to the next,
 * so start and end calls must arrive balanced. The added whitespace reaches the wrapped writer as
 * ordinary character data.
 */
#include "core/io/xml/util/indenting_xml_stream_writer.hpp"

namespace vaxo::core::io::xml::util {

void DelegatingXMLStreamWriter::writeStartDocument(std::string_view encoding, std::string_view version) {
  writer_.writeStartDocument(encoding, version);
}
void DelegatingXMLStreamWriter::writeStartElement(std::string_view name) { writer_.writeStartElement(name); }
void DelegatingXMLStreamWriter::writeAttribute(std::string_view name, std::string_view value) {
  writer_.writeAttribute(name, value);
}
void DelegatingXMLStreamWriter::writeCharacters(std::string_view text) { writer_.writeCharacters(text); }
void DelegatingXMLStreamWriter::writeEndElement() { writer_.writeEndElement(); }
void DelegatingXMLStreamWriter::writeEndDocument() { writer_.writeEndDocument(); }
void DelegatingXMLStreamWriter::flush() { writer_.flush(); }
void DelegatingXMLStreamWriter::close() { writer_.close(); }

void IndentingXMLStreamWriter::writeLineStart() {
  DelegatingXMLStreamWriter::writeCharacters("\n");
  for (std::int32_t level = 0; level < depth_; ++level) DelegatingXMLStreamWriter::writeCharacters(indentation_);
}

void IndentingXMLStreamWriter::writeStartElement(std::string_view name) {
  writeLineStart();
  DelegatingXMLStreamWriter::writeStartElement(name);
  ++depth_;
  childClosed_ = false;
}

void IndentingXMLStreamWriter::writeEndElement() {
  // Lowered first, so that an end tag lines up with its own start tag.
  --depth_;
  // With b holding only text inside a, the end of b finds the flag false and stays on its line; it
  // then sets the flag, so the end of a gets a new line.
  if (childClosed_) writeLineStart();
  DelegatingXMLStreamWriter::writeEndElement();
  childClosed_ = true;
}

}  // namespace vaxo::core::io::xml::util
