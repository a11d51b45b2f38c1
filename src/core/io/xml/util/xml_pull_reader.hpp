#pragma once
// A pull reader over one XML document, on libexpat: the caller asks for the
// next event and reads the current one's name, attributes, text and place.
//
// Settings, fixed for every document but two that XmlPullOptions turns:
// adjacent text and CDATA sections come as one Characters event; names are
// delivered as written (no namespace processing, a prefix stays part of the
// name); the encoding comes from the document (byte-order mark,
// declaration, else UTF-8) and every text is delivered in UTF-8. Besides the encodings expat reads itself (UTF-8,
// UTF-16, ISO-8859-1, US-ASCII) a document may be in any single-byte
// encoding iconv knows (windows-1252, ISO-8859-15, ...); another encoding is
// a positioned error naming it. The location of an event is where it begins: the "<" of
// a tag, the first character of a text.
//
// Nothing outside the document is ever loaded: a DOCTYPE declaration is
// refused with a positioned error where it begins, so no external entity, no
// external DTD and no entity expansion can take place. Elements nest at most
// kMaxDepth deep; the first start tag deeper than that is a positioned error.
// Every failure is an XmlStreamError with the line and column; after one the
// reader is unusable. Two departures from expat's verdicts leave the
// document's reader its own words: a document without any element (empty,
// or a prolog alone) ends with EndDocument instead of an error, and a start
// tag after the root element is handed out as a StartElement with its name
// (no attributes) before the error there.
//
// The reader borrows the bytes (or the stream) it was given until it is
// destroyed. Names, attributes and texts handed out are valid until the next
// call of next(). One thread at a time.
//
//   XmlPullReader reader(bytes);
//   while (reader.next() != XmlEventType::EndDocument) { ... }

#include "core/io/xml/util/xml_stream_error.hpp"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace vaxo::core::io::xml::util {

enum class XmlEventType {
  StartDocument,  // before the first next()
  StartElement,
  EndElement,
  Characters,
  Comment,
  ProcessingInstruction,
  CData,  // only from a reader that keeps CDATA sections apart
  EndDocument,
};

// What a reader hands out beyond its fixed settings; the defaults are the
// binding's. A DOM of its own asks for each CDATA section as a CData event
// (as it keeps them nodes) and, when it keeps no attributes, for none, so
// that an element's many attributes cost it nothing but expat's parse.
struct XmlPullOptions {
  bool cdataApart = false;  // a CDATA section is a CData event, not part of the text around it
  bool attributes = true;   // without, every start tag has attributeCount() 0
};

class XmlPullReader {
 public:
  static constexpr int kMaxDepth = 256;

  // Over a document held in memory by the caller.
  explicit XmlPullReader(std::string_view document);
  // Over a byte stream, read in blocks as the events are asked for, so at
  // most one block's events are held; the stream stays open. IoError when
  // it fails to read.
  explicit XmlPullReader(std::istream& input, XmlPullOptions options = {});
  ~XmlPullReader();
  XmlPullReader(const XmlPullReader&) = delete;
  XmlPullReader& operator=(const XmlPullReader&) = delete;

  XmlEventType eventType() const noexcept;
  // True while the current event is not the end of the document.
  bool hasNext() const noexcept;
  // Advances to the next event and returns its type. At the end of the
  // document it stays there.
  XmlEventType next();

  // The name of the current start or end tag, as written.
  std::string_view localName() const noexcept;
  // The attributes of the current start tag, in document order.
  std::size_t attributeCount() const noexcept;
  std::string_view attributeLocalName(std::size_t index) const noexcept;
  std::string_view attributeValue(std::size_t index) const noexcept;
  // The text of the current Characters, CData, Comment or
  // ProcessingInstruction event (for a processing instruction, its data).
  std::string_view text() const noexcept;

  // On a start tag: the whole text content up to its end tag (texts and
  // CDATA joined, comments and processing instructions skipped); returns
  // with the reader on the end tag. A child element is a positioned error.
  // The text is valid until the next call of next() or elementText().
  std::string_view elementText();

  // Where the current event begins.
  XmlLocation location() const noexcept;
  // Elements open at the current event (a start tag counts itself).
  int depth() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vaxo::core::io::xml::util
