#pragma once
// The byte table of a single-byte character encoding (windows-1250 to 1258,
// ISO-8859-2 to 15 and the like) as glibc's iconv knows it, for the XML
// reader: expat reads UTF-8, UTF-16, ISO-8859-1 and US-ASCII itself and asks
// for a table for any other encoding a document declares.
//
// An encoding is taken when every byte alone either converts to one
// character or is no character of it, and the bytes below 0x80 are ASCII, as
// XML markup must be readable before the encoding is known. Encodings iconv
// does not know, multi-byte and stateful ones (Shift_JIS, EUC-JP, UTF-7) and
// ASCII-incompatible ones (EBCDIC) are refused with a text naming them;
// a document that begins in EBCDIC is turned into UTF-8 through its
// encoding's table first (document_encoding).

#include <array>
#include <string>
#include <string_view>
#include <variant>

namespace vaxo::core::io::xml::util {

// For every byte its Unicode scalar value, or -1 when the byte is no
// character of the encoding.
using ByteTable = std::array<int, 256>;

// The table of the named encoding, or the reason it cannot be read (a whole
// sentence naming the encoding).
std::variant<ByteTable, std::string> singleByteEncoding(std::string_view name);

// The same, the bytes below 0x80 left as the encoding has them.
std::variant<ByteTable, std::string> singleByteTable(std::string_view name);

}  // namespace vaxo::core::io::xml::util
