#pragma once
// The writer side of the binding: XMLStreamWriter is what schemas and
// element kinds write through; XmlTextWriter is the plain writer of XML
// text into a byte stream, in UTF-8.
//
// XmlTextWriter writes the declaration as <?xml version='1.0'
// encoding='UTF-8'?>, attribute values in double quotes, escapes what
// character data and attribute values need (& < > and, in attributes, " and
// the line-break and tab characters as references, so they read back as
// they were), and closes a start tag that received nothing but attributes
// as an empty-element tag ("/>"). It adds no whitespace of its own: layout
// is IndentingXMLStreamWriter's. A character XML 1.0 cannot hold (a control
// character other than tab, line feed, carriage return) is refused with an
// XmlStreamError, so what it writes always reads back. The stream is
// borrowed and stays open; output is buffered until flush(). One thread.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vaxo::core::io::xml::util {

class XMLStreamWriter {
 public:
  virtual ~XMLStreamWriter() = default;
  virtual void writeStartDocument(std::string_view encoding, std::string_view version) = 0;
  virtual void writeStartElement(std::string_view name) = 0;
  virtual void writeAttribute(std::string_view name, std::string_view value) = 0;
  virtual void writeCharacters(std::string_view text) = 0;
  virtual void writeEndElement() = 0;
  // Closes every element still open.
  virtual void writeEndDocument() = 0;
  virtual void flush() = 0;
  virtual void close() = 0;
};

class XmlTextWriter final : public XMLStreamWriter {
 public:
  explicit XmlTextWriter(std::ostream& out);

  void writeStartDocument(std::string_view encoding, std::string_view version) override;
  void writeStartElement(std::string_view name) override;
  void writeAttribute(std::string_view name, std::string_view value) override;
  void writeCharacters(std::string_view text) override;
  void writeEndElement() override;
  void writeEndDocument() override;
  // Hands the buffered text to the stream and flushes it; IoError when the
  // stream fails.
  void flush() override;
  void close() override;

 private:
  void closeStartTag();

  std::ostream& out_;
  std::string buffer_;              // text not yet handed to the stream
  std::vector<std::string> open_;   // names of the open elements, outermost first
  bool startTagOpen_ = false;       // "<name attrs" written, ">" or "/>" not yet
};

}  // namespace vaxo::core::io::xml::util
