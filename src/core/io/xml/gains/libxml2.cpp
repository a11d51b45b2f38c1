/*
 * libxml2 is loaded at run time on first use, and its functions are reached through a table of
 * pointers. LibXml2::get builds the table once through load, which opens the library, resolves
 * each symbol, then initialises the parser and installs the entity loader. A missing library or
 * symbol ends in an IoError, so a partly filled table is never handed out.
 */
#include "core/io/xml/gains/libxml2.hpp"

#include <dlfcn.h>

#include <string>

#include "core/util/errors.hpp"

namespace vaxo::core::io::xml::gains {
namespace {

constexpr const char* kLibrary = "libxml2.so.2";

[[noreturn]] void unavailable(const char* what) {
  throw core::util::IoError(std::string("Cannot load ") + kLibrary + ", which reads gains files: " +
                            (what != nullptr ? what : "unknown error"));
}

// F is deduced from the pointer being filled, so the cast takes its type from the declaration and
// not from the library; the name must belong to that very function.
template <typename F>
void resolve(void* library, const char* name, F& function) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) unavailable(dlerror());
  function = reinterpret_cast<F>(symbol);
}

// No gains file has a reason to reach outside itself; libxml2 asks this
// loader for every external DTD and entity, and for nothing else.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

LibXml2 load() {
  // Never closed: documents and handlers may live until the process ends.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) unavailable(dlerror());
  LibXml2 xml{};
  resolve(library, "xmlNewParserCtxt", xml.newParserCtxt);
  resolve(library, "xmlFreeParserCtxt", xml.freeParserCtxt);
  resolve(library, "xmlCtxtReadMemory", xml.ctxtReadMemory);
  resolve(library, "xmlCtxtGetLastError", xml.ctxtGetLastError);
  resolve(library, "xmlStopParser", xml.stopParser);
  resolve(library, "xmlSAX2GetLineNumber", xml.sax2GetLineNumber);
  resolve(library, "xmlSAX2GetColumnNumber", xml.sax2GetColumnNumber);
  resolve(library, "xmlSetGenericErrorFunc", xml.setGenericErrorFunc);
  // These two are accessor functions that return the address of libxml2's generic error handler
  // and of its context, not the values themselves.
  resolve(library, "__xmlGenericError", xml.genericError);
  resolve(library, "__xmlGenericErrorContext", xml.genericErrorContext);
  resolve(library, "xmlFreeDoc", xml.freeDoc);
  resolve(library, "xmlDocGetRootElement", xml.docGetRootElement);
  resolve(library, "xmlUnlinkNode", xml.unlinkNode);
  resolve(library, "xmlFreeNode", xml.freeNode);
  // Needed only during loading, so they stay out of the table. decltype takes just the type and
  // creates no link-time reference to the library.
  decltype(&::xmlInitParser) initParser = nullptr;
  decltype(&::xmlSetExternalEntityLoader) setExternalEntityLoader = nullptr;
  resolve(library, "xmlInitParser", initParser);
  resolve(library, "xmlSetExternalEntityLoader", setExternalEntityLoader);
  initParser();
  // The loader is a process-wide setting of libxml2, so it applies to every parse made through
  // this loaded library.
  setExternalEntityLoader(refuseExternal);
  return xml;
}

}  // namespace

const LibXml2& LibXml2::get() {
  // Initialisation of a local static is thread-safe. If load throws, the static stays
  // uninitialised and the next call tries again.
  static const LibXml2 xml = load();
  return xml;
}

}  // namespace vaxo::core::io::xml::gains
