#pragma once
// A code point written as UTF-8 at the end of a text: the one encoder of the
// utilities' and the readers' own conversions (properties files, the XML
// files' single-byte encodings). The caller gives a code point below
// 0x110000 that is not a surrogate.

#include <string>

namespace vaxo::util {

void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace vaxo::util
