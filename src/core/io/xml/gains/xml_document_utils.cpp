#include "core/io/xml/gains/xml_document_utils.hpp"

#include <libxml/parserInternals.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/io/xml/gains/libxml2.hpp"
#include "core/util/errors.hpp"
#include "core/util/shown.hpp"

namespace vaxo::core::io::xml::gains {
namespace {

// What the parse met: a DOCTYPE (the parse stops there) and the first
// error, which names the fault better than the last (often only "Premature
// end of data").
struct ParseState {
  bool doctype = false;
  int line = 0;
  int column = 0;
  bool failed = false;
  std::string message;
  int errorLine = 0;
  int errorColumn = 0;
};

void recordError(void* context, xmlErrorPtr error) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
  auto* state = static_cast<ParseState*>(ctxt->_private);
  if (state->failed || error == nullptr || error->level < XML_ERR_ERROR) return;
  state->failed = true;
  state->message = error->message == nullptr ? "malformed document" : error->message;
  state->errorLine = error->line;
  state->errorColumn = error->int2;
}

void refuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
  auto* state = static_cast<ParseState*>(ctxt->_private);
  state->doctype = true;
  const LibXml2& xml = LibXml2::get();
  state->line = xml.sax2GetLineNumber(context);
  state->column = xml.sax2GetColumnNumber(context);
  xml.stopParser(ctxt);
}

std::string positioned(int line, int column, std::string_view message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.remove_suffix(1);
  return "Invalid gains XML at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
         std::string(message);
}

// Some of libxml2's complaints (encoding conversion) bypass the parser
// context and go to the thread's generic handler, which prints them; while a
// gains file is parsed they are dropped, the parse failing on its own.
void ignoreGeneric(void*, const char*, ...) {}

class GenericErrorsSilenced {
 public:
  explicit GenericErrorsSilenced(const LibXml2& xml) noexcept
      : xml_(xml), handler_(*xml.genericError()), context_(*xml.genericErrorContext()) {
    xml_.setGenericErrorFunc(nullptr, ignoreGeneric);
  }
  ~GenericErrorsSilenced() { xml_.setGenericErrorFunc(context_, handler_); }
  GenericErrorsSilenced(const GenericErrorsSilenced&) = delete;
  GenericErrorsSilenced& operator=(const GenericErrorsSilenced&) = delete;

 private:
  const LibXml2& xml_;
  xmlGenericErrorFunc handler_;
  void* context_;
};

struct ContextFree {
  void operator()(xmlParserCtxtPtr ctxt) const noexcept { LibXml2::get().freeParserCtxt(ctxt); }
};

bool isBlankText(const xmlChar* text) {
  if (text == nullptr) return true;
  for (; *text != 0; ++text) {
    if (*text > 0x20) return false;
  }
  return true;
}

}  // namespace

void XmlDocument::Free::operator()(_xmlDoc* document) const noexcept { LibXml2::get().freeDoc(document); }

_xmlNode* XmlDocument::documentElement() const noexcept {
  return LibXml2::get().docGetRootElement(document_.get());
}

XmlDocument DocumentBuilder::parse(std::span<const std::byte> bytes) const {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw XmlParseError("Invalid gains XML: the file is too large");
  const LibXml2& xml = LibXml2::get();
  std::unique_ptr<xmlParserCtxt, ContextFree> ctxt(xml.newParserCtxt());
  if (!ctxt || ctxt->sax == nullptr) {
    throw std::logic_error("Creating the XML document builder failed: the runtime should include an XML parser");
  }
  ParseState state;
  ctxt->_private = &state;
  ctxt->sax->internalSubset = refuseDoctype;
  ctxt->sax->serror = recordError;
  ctxt->sax->externalSubset = nullptr;
  // Comments and CDATA stay nodes, blanks stay text (removed later by
  // removeEmptyTextNodes), entities are not substituted: there are none.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  GenericErrorsSilenced silenced(xml);
  xmlDocPtr raw = xml.ctxtReadMemory(ctxt.get(), reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<int>(bytes.size()), nullptr, nullptr, options);
  XmlDocument document(raw);
  if (state.doctype) {
    throw XmlParseError(positioned(state.line, state.column, "a DOCTYPE is not accepted in a gains file"));
  }
  if (state.failed) throw XmlParseError(positioned(state.errorLine, state.errorColumn, state.message));
  if (raw == nullptr || ctxt->wellFormed == 0 || document.documentElement() == nullptr) {
    const xmlError* error = xml.ctxtGetLastError(ctxt.get());
    if (error == nullptr || error->message == nullptr) {
      throw XmlParseError("Invalid gains XML: the document has no root element");
    }
    throw XmlParseError(positioned(error->line, error->int2, error->message));
  }
  return document;
}

XmlDocument DocumentBuilder::parse(std::string_view text) const {
  return parse(std::span<const std::byte>(reinterpret_cast<const std::byte*>(text.data()), text.size()));
}

XmlDocument DocumentBuilder::parse(const std::filesystem::path& file) const {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw core::util::IoError("Cannot open the gains file " + core::util::shown(file.native()));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw core::util::IoError("Cannot read the gains file " + core::util::shown(file.native()));
  return parse(std::string_view(bytes));
}

DocumentBuilder XmlDocumentUtils::createDocumentBuilder() {
  LibXml2::get();
  return DocumentBuilder{};
}

void XmlDocumentUtils::removeEmptyTextNodes(XmlDocument& document) {
  if (_xmlNode* root = document.documentElement()) removeEmptyTextNodesRecursive(root);
}

void XmlDocumentUtils::removeEmptyTextNodesRecursive(_xmlNode* node) {
  const LibXml2& xml = LibXml2::get();
  std::vector<xmlNodePtr> pending{node};
  while (!pending.empty()) {
    xmlNodePtr current = pending.back();
    pending.pop_back();
    for (xmlNodePtr child = current->last; child != nullptr;) {
      xmlNodePtr previous = child->prev;
      if (child->type == XML_TEXT_NODE && isBlankText(child->content)) {
        xml.unlinkNode(child);
        xml.freeNode(child);
      } else if (child->type == XML_ELEMENT_NODE) {
        pending.push_back(child);
      }
      child = previous;
    }
  }
}

}  // namespace vaxo::core::io::xml::gains
