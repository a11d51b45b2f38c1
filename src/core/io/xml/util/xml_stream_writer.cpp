/*
 * Turns writer calls into XML text collected in buffer_, which reaches the stream only through
 * flush(). open_ supplies the names for end tags, and startTagOpen_ keeps the last start tag
 * unfinished until a later call shows whether it gets more attributes, content or an immediate
 * end. Attributes must therefore follow their start tag directly, before any text or child.
 */
#include "core/io/xml/util/xml_stream_writer.hpp"

#include "core/io/xml/util/xml_stream_error.hpp"
#include "util/errors.hpp"

#include <fmt/format.h>

#include <ostream>

namespace vaxo::core::io::xml::util {
namespace {

// XML 1.0 holds no control character but tab, line feed and carriage return.
void checkCharacter(unsigned char c) {
  if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
    throw XmlStreamError(fmt::format("Invalid character 0x{:02X} cannot be written to XML", static_cast<unsigned>(c)));
  }
}

// Copies unescaped runs in one piece: plain marks where the run not yet copied begins. For "a<b",
// the "<" at index 1 appends "a" and "&lt;" and sets plain to 2, and the last line adds "b".
// Scanning single bytes is enough, as the bytes of a multi-byte UTF-8 character are all 0x80 or
// higher.
void appendEscaped(std::string& out, std::string_view text, bool attribute) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const char* reference = nullptr;
    switch (c) {
      case '&': reference = "&amp;"; break;
      case '<': reference = "&lt;"; break;
      case '>': reference = "&gt;"; break;
      case '"': reference = attribute ? "&quot;" : nullptr; break;
      // Literal line breaks and tabs in an attribute value read back as blanks.
      case '\n': reference = attribute ? "&#10;" : nullptr; break;
      case '\t': reference = attribute ? "&#9;" : nullptr; break;
      // A literal carriage return reads back as a line feed, in text too.
      case '\r': reference = "&#13;"; break;
      default: checkCharacter(c); break;
    }
    if (reference == nullptr) continue;
    out.append(text.substr(plain, i - plain));
    out.append(reference);
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

}  // namespace

XmlTextWriter::XmlTextWriter(std::ostream& out) : out_(out) {}

void XmlTextWriter::writeStartDocument(std::string_view encoding, std::string_view version) {
  buffer_.append("<?xml version='");
  buffer_.append(version);
  buffer_.append("' encoding='");
  buffer_.append(encoding);
  buffer_.append("'?>");
}

void XmlTextWriter::closeStartTag() {
  if (!startTagOpen_) return;
  buffer_.push_back('>');
  startTagOpen_ = false;
}

void XmlTextWriter::writeStartElement(std::string_view name) {
  closeStartTag();
  buffer_.push_back('<');
  buffer_.append(name);
  open_.emplace_back(name);
  startTagOpen_ = true;
}

void XmlTextWriter::writeAttribute(std::string_view name, std::string_view value) {
  if (!startTagOpen_) throw XmlStreamError(fmt::format("Attribute \"{}\" written outside a start tag", name));
  buffer_.push_back(' ');
  buffer_.append(name);
  buffer_.append("=\"");
  appendEscaped(buffer_, value, true);
  buffer_.push_back('"');
}

void XmlTextWriter::writeCharacters(std::string_view text) {
  // Even an empty text ends the start tag, so the element later gets "</name>" rather than "/>".
  closeStartTag();
  appendEscaped(buffer_, text, false);
}

void XmlTextWriter::writeEndElement() {
  if (open_.empty()) throw XmlStreamError("End tag written with no element open");
  // An open start tag belongs to the innermost element, since starting a child closes its parent's
  // tag first.
  if (startTagOpen_) {
    buffer_.append("/>");
    startTagOpen_ = false;
  } else {
    buffer_.append("</");
    buffer_.append(open_.back());
    buffer_.push_back('>');
  }
  open_.pop_back();
}

void XmlTextWriter::writeEndDocument() {
  while (!open_.empty()) writeEndElement();
}

void XmlTextWriter::flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
  out_.flush();
  if (!out_) throw vaxo::util::IoError("Could not write the XML document");
}

// Open elements are not ended here; writeEndDocument() has to come first for that.
void XmlTextWriter::close() { flush(); }

}  // namespace vaxo::core::io::xml::util
