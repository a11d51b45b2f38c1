#pragma once
// How a document's bytes reach expat, told from its first bytes and the
// encoding its declaration names, before expat reads any of them.
//
// expat reads UTF-8, UTF-16, ISO-8859-1 and US-ASCII by those names alone,
// and asks for a byte table (single_byte_encoding) for any other name; it
// can take neither another spelling of UTF-8 or UTF-16 nor a document
// whose markup is not ASCII. So:
// - a document in an ASCII-compatible encoding whose declaration names UTF-8
//   by another spelling that iconv knows ("utf8", "UTF8"), or one in UTF-16
//   that names UTF-16 in that byte order so ("UTF16", "UTF16LE"), is read
//   in that encoding, the declaration's name set aside;
// - a document that begins with "<?xm" in EBCDIC is read in the single-byte
//   encoding its declaration names (EBCDIC-US, the plain code page, when it
//   names none), which must
//   write those four characters with the same bytes: its bytes are turned
//   into UTF-8 here before expat sees them. Any other encoding such a
//   document names is refused by name;
// - a document in UTF-32 (by its byte-order mark or its first "<") is
//   refused by the name its declaration gives it, "UTF-32" when none.
// What the first bytes of a document are, at most one block of them: a
// declaration that does not end within them is left to expat.

#include <string>
#include <string_view>

#include "core/io/xml/util/single_byte_encoding.hpp"

namespace vaxo::core::io::xml::util {

struct EncodingPlan {
  enum class Kind {
    AsIs,      // expat reads the bytes as they are, by the declaration
    Declared,  // expat reads the bytes as they are, in `protocol`, not by the declaration's name
    Table,     // the bytes go through `table` into UTF-8, which expat reads as `protocol`
    Refused,   // `reason` names the encoding and why it is not read
  };
  Kind kind = Kind::AsIs;
  const char* protocol = nullptr;  // "UTF-8", "UTF-16LE" or "UTF-16BE"
  ByteTable table{};
  std::string reason;
};

// The plan for a document that begins with head.
EncodingPlan planEncoding(std::string_view head);

// Appends the UTF-8 form of bytes, each turned by table into its character
// (a byte that is no character into 0xFF, which no UTF-8 text holds, so that
// expat refuses it where it stands).
void appendThroughTable(const ByteTable& table, std::string_view bytes, std::string& out);

}  // namespace vaxo::core::io::xml::util
