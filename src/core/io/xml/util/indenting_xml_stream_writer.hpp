#pragma once
// The layout of every document the binding writes: each start tag on a new
// line, indented by two spaces per enclosing element; an element with text
// only on one line; an end tag on a line of its own when its element has
// child elements; no final line feed. Text goes through untouched: only
// start tags, and end tags of elements with children, get whitespace before
// them.
//
// DelegatingXMLStreamWriter passes every call to the writer it wraps, which
// it borrows; IndentingXMLStreamWriter overrides the start and end tags.
// One document, one thread.

#include "core/io/xml/util/xml_stream_writer.hpp"

#include <cstdint>
#include <string>

namespace vaxo::core::io::xml::util {

class DelegatingXMLStreamWriter : public XMLStreamWriter {
 public:
  explicit DelegatingXMLStreamWriter(XMLStreamWriter& writer) noexcept : writer_(writer) {}

  void writeStartDocument(std::string_view encoding, std::string_view version) override;
  void writeStartElement(std::string_view name) override;
  void writeAttribute(std::string_view name, std::string_view value) override;
  void writeCharacters(std::string_view text) override;
  void writeEndElement() override;
  void writeEndDocument() override;
  void flush() override;
  void close() override;

 private:
  XMLStreamWriter& writer_;
};

class IndentingXMLStreamWriter final : public DelegatingXMLStreamWriter {
 public:
  explicit IndentingXMLStreamWriter(XMLStreamWriter& writer, std::string indentation = "  ")
      : DelegatingXMLStreamWriter(writer), indentation_(std::move(indentation)) {}

  void writeStartElement(std::string_view name) override;
  void writeEndElement() override;

 private:
  void writeLineStart();

  std::string indentation_;   // written once per level of depth
  std::int32_t depth_ = 0;    // elements currently open
  bool childClosed_ = false;  // an end tag since the last start tag: the closing element has children
};

}  // namespace vaxo::core::io::xml::util
