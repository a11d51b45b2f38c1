#pragma once
// libxml2, loaded when the first gains file is parsed instead of with
// lumetra.so: it brings ICU, liblzma and the C++ runtime along, several
// milliseconds and a few hundred page faults on every start of vaxo, which
// mostly reads no gains file. These are the functions the gains reader
// calls, resolved once by name; the types are libxml2's own.
//
//   const LibXml2& xml = LibXml2::get();
//   xmlParserCtxtPtr ctxt = xml.newParserCtxt();
//
// get() loads the library once per process, sets it up (the parser
// initialised, every external entity refused) and is safe from any thread.
// Without libxml2 on the machine it throws core::util::IoError.

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

namespace vaxo::core::io::xml::gains {

struct LibXml2 {
  decltype(&::xmlNewParserCtxt) newParserCtxt;
  decltype(&::xmlFreeParserCtxt) freeParserCtxt;
  decltype(&::xmlCtxtReadMemory) ctxtReadMemory;
  decltype(&::xmlCtxtGetLastError) ctxtGetLastError;
  decltype(&::xmlStopParser) stopParser;
  decltype(&::xmlSAX2GetLineNumber) sax2GetLineNumber;
  decltype(&::xmlSAX2GetColumnNumber) sax2GetColumnNumber;
  decltype(&::xmlSetGenericErrorFunc) setGenericErrorFunc;
  // The calling thread's generic error handler and its context.
  decltype(&::__xmlGenericError) genericError;
  decltype(&::__xmlGenericErrorContext) genericErrorContext;
  decltype(&::xmlFreeDoc) freeDoc;
  decltype(&::xmlDocGetRootElement) docGetRootElement;
  decltype(&::xmlUnlinkNode) unlinkNode;
  decltype(&::xmlFreeNode) freeNode;

  static const LibXml2& get();
};

}  // namespace vaxo::core::io::xml::gains
