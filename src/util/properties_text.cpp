/*
 * Turns properties text into pairs and back. Parsing runs in stages: the bytes are widened to
 * UTF-16 units and joined into logical lines, each line is split at its separator with the escapes
 * still in it, and only then is each half unescaped and converted to UTF-8. Splitting first is
 * what lets an escaped separator remain part of a key. Formatting decodes the UTF-8 and escapes
 * whatever the parser would otherwise take as syntax.
 */
#include "util/properties_text.hpp"

#include <fmt/format.h>

#include "util/errors.hpp"
#include "util/utf8_append.hpp"

namespace vaxo::util {
namespace {

constexpr bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\f'; }

// UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Resolves the escapes of one key or value.
std::string unescape(std::u16string_view in) {
  std::u16string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    char16_t c = in[i++];
    if (c != u'\\') {
      out.push_back(c);
      continue;
    }
    if (i == in.size()) break;  // a lone trailing backslash stands for nothing
    c = in[i++];
    switch (c) {
      case u'u': {
        // i never passes in.size(), so the subtraction can't wrap. Fewer than four characters left
        // is malformed, and the throw abandons the whole parse, not just this entry.
        if (in.size() - i < 4) throw IllegalArgumentError("Malformed \\uxxxx encoding.");
        unsigned value = 0;
        for (int k = 0; k < 4; ++k) {
          int digit = hexValue(in[i++]);
          if (digit < 0) throw IllegalArgumentError("Malformed \\uxxxx encoding.");
          value = value * 16 + static_cast<unsigned>(digit);
        }
        out.push_back(static_cast<char16_t>(value));
        break;
      }
      case u't': out.push_back(u'\t'); break;
      case u'n': out.push_back(u'\n'); break;
      case u'r': out.push_back(u'\r'); break;
      case u'f': out.push_back(u'\f'); break;
      default: out.push_back(c); break;
    }
  }
  return toUtf8(out);
}

// Splits the input into logical lines: continuations joined, comments and
// blank lines dropped, the leading blanks of every natural line removed.
std::vector<std::u16string> logicalLines(std::string_view bytes) {
  std::vector<std::u16string> lines;
  std::u16string current;
  bool inLine = false;        // a logical line has started
  bool skipBlanks = true;     // at the start of a natural line
  bool isComment = false;
  std::size_t backslashes = 0;
  // Runs one step past the last byte, where a made-up line end flushes a final line that has none
  // of its own.
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    const bool atEnd = i == bytes.size();
    // The step through unsigned char keeps bytes from 0x80 up at 0x80 to 0xFF; a signed char would
    // be sign-extended to 0xFFxx.
    const char16_t c = atEnd ? u'\n' : static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
    const bool lineEnd = c == u'\n' || c == u'\r';
    if (skipBlanks && !lineEnd && isBlank(c)) continue;
    if (skipBlanks && !lineEnd) {
      skipBlanks = false;
      // The inLine test makes "#" or "!" ordinary text at the start of a continuation line.
      if (!inLine && (c == u'#' || c == u'!')) isComment = true;
      inLine = true;
    }
    if (!lineEnd) {
      current.push_back(c);
      backslashes = c == u'\\' ? backslashes + 1 : 0;
      continue;
    }
    // A natural line ends here; "\r\n" counts as one end.
    if (c == u'\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    skipBlanks = true;
    // Tested before the backslashes, so a comment ending in a backslash does not swallow the next
    // line.
    if (isComment) {
      current.clear();
      inLine = isComment = false;
      backslashes = 0;
      continue;
    }
    // An even run is made of escaped backslashes and ends the line; an odd run leaves one over to
    // continue it. At the end of input there is nothing to join, so the backslash stays and
    // unescape drops it.
    if (backslashes % 2 == 1 && !atEnd) {
      current.pop_back();  // the continuation backslash
      backslashes = 0;
      continue;            // the logical line goes on
    }
    if (inLine) lines.push_back(std::move(current));
    current.clear();
    inLine = false;
    backslashes = 0;
  }
  return lines;
}

}  // namespace

PropertyList parseProperties(std::string_view bytes) {
  PropertyList entries;
  for (const std::u16string& line : logicalLines(bytes)) {
    std::size_t keyEnd = 0;
    bool escaped = false;
    for (; keyEnd < line.size(); ++keyEnd) {
      const char16_t c = line[keyEnd];
      if (escaped) {
        escaped = false;
      } else if (c == u'\\') {
        escaped = true;
      } else if (c == u'=' || c == u':' || isBlank(c)) {
        break;
      }
    }
    std::size_t valueStart = keyEnd;
    while (valueStart < line.size() && isBlank(line[valueStart])) ++valueStart;
    // At most one separator is consumed, with blanks on both sides: "a = b" gives "b", while
    // "a==b" gives "=b". A line with no separator gets an empty value.
    if (valueStart < line.size() && (line[valueStart] == u'=' || line[valueStart] == u':')) {
      ++valueStart;
      while (valueStart < line.size() && isBlank(line[valueStart])) ++valueStart;
    }
    std::u16string_view view(line);
    entries.emplace_back(unescape(view.substr(0, keyEnd)), unescape(view.substr(valueStart)));
  }
  return entries;
}

namespace {

// The next code point of UTF-8 text at i; malformed bytes read as U+FFFD.
char32_t nextCodePoint(std::string_view utf8, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(utf8[i++]);
  if (lead < 0x80) return lead;
  const std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (extra == 0 || lead > 0xF4 || utf8.size() - i < extra) return 0xFFFD;
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three following
  // bytes. C3 A9 becomes (3 << 6) | 0x29 = 0xE9.
  char32_t cp = lead & (0x3Fu >> extra);
  for (std::size_t k = 0; k < extra; ++k) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The offending byte is not consumed, so the next call reads it as a new lead and a valid
    // character after a broken sequence survives.
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3Fu);
    ++i;
  }
  return cp;
}

void appendEscaped(std::string& out, std::string_view utf8, bool isKey) {
  bool leading = true;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = nextCodePoint(utf8, i);
    switch (cp) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\f': out += "\\f"; break;
      case '\\': case '=': case ':': case '#': case '!': out.push_back('\\'); out.push_back(static_cast<char>(cp)); break;
      case ' ':
        // A blank ends a key wherever it stands, but in a value only the leading ones are skipped
        // by the parser, so later spaces need no backslash.
        if (isKey || leading) out.push_back('\\');
        out.push_back(' ');
        break;
      default:
        if (cp >= 0x20 && cp < 0x7F) {
          out.push_back(static_cast<char>(cp));
        } else if (cp < 0x10000) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned>(cp));
        } else {
          const char32_t v = cp - 0x10000;
          out += fmt::format("\\u{:04X}\\u{:04X}", static_cast<unsigned>(0xD800 + (v >> 10)),
                             static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        }
    }
    leading = false;
  }
}

}  // namespace

std::string formatProperties(const PropertyList& entries) {
  std::string out;
  for (const auto& [key, value] : entries) {
    appendEscaped(out, key, true);
    out.push_back('=');
    appendEscaped(out, value, false);
    out.push_back('\n');
  }
  return out;
}

}  // namespace vaxo::util
