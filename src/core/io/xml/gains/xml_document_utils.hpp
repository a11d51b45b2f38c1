#pragma once
// The DOM documents of gains files: parsing bytes or a file into a libxml2
// document that nothing outside the bytes can reach into, and the removal of
// whitespace-only text between elements.
//
// Parsing never loads anything: no network (XML_PARSE_NONET), no external
// DTD, no external entity (the process's entity loader refuses every one),
// and a document with a DOCTYPE is refused at the DOCTYPE, before any of its
// declarations is read, so neither external nor expanding entities exist.
// Character references and the five predefined entities are expanded into
// the text; comments and CDATA sections stay nodes of their own. Nesting
// deeper than libxml2's limit of 256 elements is refused. A refusal or a
// malformed document is an XmlParseError naming the line and column.
//
// A document owns its tree; it is used by one thread at a time.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>

struct _xmlDoc;
struct _xmlNode;

namespace vaxo::core::io::xml::gains {

// A gains file that is not well-formed XML, or that asks for what is refused.
class XmlParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class XmlDocument {
 public:
  explicit XmlDocument(_xmlDoc* document) noexcept : document_(document) {}
  _xmlDoc* get() const noexcept { return document_.get(); }
  // The document element, never null for a parsed document.
  _xmlNode* documentElement() const noexcept;

 private:
  struct Free {
    void operator()(_xmlDoc* document) const noexcept;
  };
  std::unique_ptr<_xmlDoc, Free> document_;
};

class DocumentBuilder {
 public:
  XmlDocument parse(std::span<const std::byte> bytes) const;
  XmlDocument parse(std::string_view text) const;
  // The whole file; a file that cannot be read is a core::util::IoError.
  XmlDocument parse(const std::filesystem::path& file) const;
};

class XmlDocumentUtils {
 public:
  XmlDocumentUtils() = delete;
  // Makes sure the parser is initialised and its entity loader refuses
  // everything; a failure is a std::logic_error.
  static DocumentBuilder createDocumentBuilder();
  static void removeEmptyTextNodes(XmlDocument& document);
  // The node's whitespace-only text children and those of every element
  // below it, whatever the depth (its own stack, not the call stack).
  static void removeEmptyTextNodesRecursive(_xmlNode* node);
};

}  // namespace vaxo::core::io::xml::gains
