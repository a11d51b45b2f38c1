#include "core/io/xml/gains/xml_document_utils.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <istream>
#include <new>
#include <streambuf>

#include "core/io/xml/util/xml_pull_reader.hpp"
#include "util/descriptor.hpp"
#include "util/errors.hpp"
#include "util/shown.hpp"

namespace vaxo::core::io::xml::gains {
namespace {

using util::XmlEventType;

constexpr const char* kTooLarge = "Invalid gains XML: the file is too large";

// The caller's bytes as a stream, never written through: the pull reader
// reads a stream in blocks, so it holds one block's events at a time.
class BorrowedBytes : public std::streambuf {
 public:
  explicit BorrowedBytes(std::span<const std::byte> bytes) {
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    setg(begin, begin, begin + bytes.size());
  }
};

std::string positioned(const util::XmlLocation& location, std::string_view message) {
  return "Invalid gains XML at line " + std::to_string(location.line) + ", column " +
         std::to_string(location.column) + ": " + std::string(message);
}

XmlParseError parseErrorOf(const util::XmlStreamError& error) {
  // The pull reader's words for the one refusal a gains file states itself.
  std::string_view text = error.text();
  if (text == "DOCTYPE declarations are not allowed") text = "a DOCTYPE is not accepted in a gains file";
  if (!error.location()) return XmlParseError("Invalid gains XML: " + std::string(text));
  return XmlParseError(positioned(*error.location(), text));
}

// The tree of the events: the document element and what lies inside it.
// Comments, processing instructions and blanks around the document element
// are not part of it.
XmlNode build(util::XmlPullReader& reader) {
  XmlNode root;
  bool rooted = false;
  std::vector<XmlNode*> open;  // the elements not yet ended, innermost last
  std::size_t nodes = 0;
  const auto add = [&](XmlNodeType type) -> XmlNode& {
    if (++nodes > DocumentBuilder::kMaxNodes) {
      throw XmlParseError(positioned(reader.location(), "more than " + std::to_string(DocumentBuilder::kMaxNodes) +
                                                            " elements, texts and comments"));
    }
    XmlNode& node = open.back()->children.emplace_back();
    node.type = type;
    return node;
  };
  // A text or CDATA section right after a node of its own kind is part of
  // that node: section boundaries mean nothing, so "<![CDATA[1 ]]><![CDATA[2]]>"
  // is the one value "1 2", as one text. A CDATA section and the text beside
  // it stay two nodes, and so do two sections with a comment, a processing
  // instruction or any text between them, blanks included.
  const auto addText = [&](XmlNodeType type) {
    std::vector<XmlNode>& siblings = open.back()->children;
    if (!siblings.empty() && siblings.back().type == type) {
      siblings.back().text.append(reader.text());
    } else {
      add(type).text = reader.text();
    }
  };
  for (;;) {
    switch (reader.next()) {
      case XmlEventType::StartElement:
        if (open.empty()) {
          // A second document element is the reader's error at its next event.
          if (!rooted) {
            rooted = true;
            ++nodes;
            root.name = reader.localName();
            open.push_back(&root);
          }
          break;
        }
        add(XmlNodeType::Element).name = reader.localName();
        // The parent gets no child while this one is open: the pointer holds.
        open.push_back(&open.back()->children.back());
        break;
      case XmlEventType::EndElement:
        open.pop_back();
        break;
      case XmlEventType::Characters:
        if (!open.empty()) addText(XmlNodeType::Text);
        break;
      case XmlEventType::CData:
        if (!open.empty()) addText(XmlNodeType::CData);
        break;
      case XmlEventType::Comment:
        if (!open.empty()) add(XmlNodeType::Comment).text = reader.text();
        break;
      case XmlEventType::ProcessingInstruction:
        if (!open.empty()) add(XmlNodeType::ProcessingInstruction).name = reader.localName();
        break;
      case XmlEventType::EndDocument:
        if (!rooted) throw XmlParseError("Invalid gains XML: the document has no root element");
        return root;
      case XmlEventType::StartDocument:
        break;
    }
  }
}

bool isBlankText(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 0x20) return false;
  }
  return true;
}

}  // namespace

XmlDocument DocumentBuilder::parse(std::span<const std::byte> bytes) const {
  if (bytes.size() > kMaxFileBytes) throw XmlParseError(kTooLarge);
  BorrowedBytes buffer(bytes);
  std::istream in(&buffer);
  try {
    util::XmlPullReader reader(in, util::XmlPullOptions{.cdataApart = true, .attributes = false});
    return XmlDocument(build(reader));
  } catch (const util::XmlStreamError& e) {
    throw parseErrorOf(e);
  }
}

XmlDocument DocumentBuilder::parse(std::string_view text) const {
  return parse(std::span<const std::byte>(reinterpret_cast<const std::byte*>(text.data()), text.size()));
}

XmlDocument DocumentBuilder::parse(const std::filesystem::path& file) const {
  const auto failure = [&](const char* what) {
    return vaxo::util::IoError(std::string(what) + vaxo::util::shown(file.native()));
  };
  const vaxo::util::Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw failure("Cannot open the gains file ");
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) throw failure("Cannot read the gains file ");
  // From its size, before a byte is read; a file that grows is cut short below.
  if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > kMaxFileBytes) {
    throw XmlParseError(kTooLarge);
  }
  std::string bytes;
  try {
    bytes.resize(S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) + 1 : 64 * 1024);
    std::size_t got = 0;
    for (;;) {
      if (got == bytes.size()) {
        if (bytes.size() > kMaxFileBytes) throw XmlParseError(kTooLarge);
        bytes.resize(std::min(2 * bytes.size(), kMaxFileBytes + 1));
      }
      const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw failure("Cannot read the gains file ");
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return parse(std::string_view(bytes));
  } catch (const std::bad_alloc&) {
    throw vaxo::util::IoError("Not enough memory to read the gains file " + vaxo::util::shown(file.native()));
  }
}

DocumentBuilder XmlDocumentUtils::createDocumentBuilder() { return DocumentBuilder{}; }

void XmlDocumentUtils::removeEmptyTextNodes(XmlDocument& document) {
  removeEmptyTextNodesRecursive(document.documentElement());
}

void XmlDocumentUtils::removeEmptyTextNodesRecursive(XmlNode* node) {
  std::vector<XmlNode*> pending{node};
  while (!pending.empty()) {
    XmlNode* current = pending.back();
    pending.pop_back();
    std::erase_if(current->children,
                  [](const XmlNode& child) { return child.type == XmlNodeType::Text && isBlankText(child.text); });
    for (XmlNode& child : current->children) {
      if (child.type == XmlNodeType::Element) pending.push_back(&child);
    }
  }
}

}  // namespace vaxo::core::io::xml::gains
