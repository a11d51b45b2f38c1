#pragma once
// The DOM documents of gains files: parsing bytes or a file into a small
// tree that nothing outside the bytes can reach into, and the removal of
// whitespace-only text between elements.
//
// The bytes go through the pull reader on libexpat, so a parse costs time
// in proportion to them, however many attributes an element carries (the
// tree keeps none: a gains file's attributes mean nothing). Parsing never
// loads anything: a document with a DOCTYPE is refused at the DOCTYPE,
// before any of its declarations is read, so neither external nor expanding
// entities exist. Character references and the five predefined entities are
// expanded into the text; comments, processing instructions and CDATA
// sections stay nodes of their own. Adjacent text is one node, and so are
// adjacent CDATA sections ("5]]]]><![CDATA[>" is "5]]>"); a section and the
// text beside it, or two sections with anything between them (a comment, a
// blank), stay apart. Nesting deeper than 256 elements, more
// than kMaxNodes nodes and a file of more than kMaxFileBytes bytes are
// refused, the last from its size before anything is read. A refusal or a
// malformed document is an XmlParseError naming the line and column.
//
// A document owns its tree; it is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vaxo::core::io::xml::gains {

// A gains file that is not well-formed XML, or that asks for what is refused.
class XmlParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class XmlNodeType : std::uint8_t { Element, Text, CData, Comment, ProcessingInstruction };

// One node of the tree: an element with its children, or a leaf.
struct XmlNode {
  XmlNodeType type = XmlNodeType::Element;
  std::string name;  // an element's name as written, a prefix included; a processing instruction's target
  std::string text;  // the characters of a text, CDATA section or comment
  std::vector<XmlNode> children;  // an element's, in document order
};

class XmlDocument {
 public:
  explicit XmlDocument(XmlNode root) noexcept : root_(std::move(root)) {}
  // The document element, never null.
  XmlNode* documentElement() noexcept { return &root_; }
  const XmlNode* documentElement() const noexcept { return &root_; }

 private:
  XmlNode root_;
};

class DocumentBuilder {
 public:
  // Larger than any gains file has a use for: a vector of two million
  // entries. Whatever its bytes hold (one vector, a million attributes), its
  // parse, text, tree and numbers stay well below 100 MB.
  static constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;
  // Elements, texts, comments and the like of one document: a gains file
  // needs a few hundred, and each costs about 100 bytes of memory.
  static constexpr std::size_t kMaxNodes = 100000;

  XmlDocument parse(std::span<const std::byte> bytes) const;
  XmlDocument parse(std::string_view text) const;
  // The whole file; a file that cannot be read is a vaxo::util::IoError.
  XmlDocument parse(const std::filesystem::path& file) const;
};

class XmlDocumentUtils {
 public:
  XmlDocumentUtils() = delete;
  static DocumentBuilder createDocumentBuilder();
  static void removeEmptyTextNodes(XmlDocument& document);
  // The node's whitespace-only text children and those of every element
  // below it, whatever the depth (its own stack, not the call stack).
  static void removeEmptyTextNodesRecursive(XmlNode* node);
};

}  // namespace vaxo::core::io::xml::gains
