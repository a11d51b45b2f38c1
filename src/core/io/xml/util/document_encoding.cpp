#include "core/io/xml/util/document_encoding.hpp"

#include <fmt/format.h>
#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "util/ascii.hpp"
#include "util/utf8_append.hpp"

namespace vaxo::core::io::xml::util {
namespace {

// The names expat reads by itself, in any case.
constexpr std::array<std::string_view, 6> kExpatNames = {"UTF-8",    "UTF-16",   "UTF-16BE",
                                                         "UTF-16LE", "ISO-8859-1", "US-ASCII"};

bool expatReads(std::string_view name) {
  for (const std::string_view known : kExpatNames) {
    if (vaxo::util::ascii::equalsIgnoreCase(name, known)) return true;
  }
  return false;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool nameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

// The encoding an XML declaration at the start of text names, as ASCII
// text; nothing when text holds no declaration, or one that names none or
// does not end within it.
std::optional<std::string> declaredName(std::string_view text) {
  if (!text.starts_with("<?xml") || text.size() < 6 || !blank(text[5])) return std::nullopt;
  const std::size_t end = text.find("?>");
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = text.substr(0, end);
  std::size_t at = 5;
  for (;;) {
    at = declaration.find("encoding", at);
    if (at == std::string_view::npos) return std::nullopt;
    if (blank(declaration[at - 1])) break;
    at += 8;
  }
  at += 8;
  while (at < declaration.size() && blank(declaration[at])) ++at;
  if (at == declaration.size() || declaration[at] != '=') return std::nullopt;
  ++at;
  while (at < declaration.size() && blank(declaration[at])) ++at;
  if (at == declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return std::nullopt;
  const char quote = declaration[at++];
  const std::size_t start = at;
  while (at < declaration.size() && nameCharacter(declaration[at])) ++at;
  if (at == declaration.size() || declaration[at] != quote || at == start) return std::nullopt;
  return std::string(declaration.substr(start, at - start));
}

// The characters iconv makes of bytes in the named encoding, or nothing
// when it knows no such encoding or refuses the bytes.
std::optional<std::vector<std::uint32_t>> decoded(const std::string& encoding, std::string_view bytes) {
  const iconv_t handle = ::iconv_open("UTF-32LE", encoding.c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(bytes);
  char* inPointer = in.data();
  std::size_t inLeft = in.size();
  std::array<char, 256> out{};
  char* outPointer = out.data();
  std::size_t outLeft = out.size();
  const bool converted = ::iconv(handle, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<std::size_t>(-1) &&
                         ::iconv(handle, nullptr, nullptr, &outPointer, &outLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(handle);
  if (!converted || inLeft != 0) return std::nullopt;
  std::vector<std::uint32_t> characters;
  for (const char* p = out.data(); p + 4 <= outPointer; p += 4) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(p[i]);
    characters.push_back(value);
  }
  return characters;
}

// Characters of one, two, three and four bytes in UTF-8, and a pair of
// surrogates in UTF-16: what an encoding must read as they are to be
// another name of either.
const std::vector<std::uint32_t> kProbe = {0x41, 0xE9, 0x20AC, 0x1D11E};

// Whether iconv reads the named encoding as UTF-8: every sequence length,
// and an overlong form refused.
bool namesUtf8(const std::string& name) {
  return decoded(name, "A\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E") == kProbe && !decoded(name, "\xC0\x80");
}

// Whether iconv reads the named encoding as UTF-16 in that byte order, with
// its byte-order mark or without.
bool namesUtf16(const std::string& name, bool bigEndian) {
  const std::string little("A\0\xE9\0\xAC\x20\x34\xD8\x1E\xDD", 10);
  std::string units = little;
  if (bigEndian) {
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) std::swap(units[i], units[i + 1]);
  }
  const std::string mark = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
  return decoded(name, units) == kProbe || decoded(name, mark + units) == kProbe;
}

// The ASCII characters of units of that width (2 or 4 bytes) from the
// start, up to the first that is none.
std::string asciiOfUnits(std::string_view bytes, std::size_t width, bool bigEndian) {
  std::string text;
  for (std::size_t i = 0; i + width <= bytes.size(); i += width) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < width; ++k) {
      value = value << 8 | static_cast<unsigned char>(bytes[i + (bigEndian ? k : width - 1 - k)]);
    }
    if (value == 0 || value >= 0x80) break;
    text.push_back(static_cast<char>(value));
  }
  return text;
}

bool begins(std::string_view head, std::string_view bytes) { return head.starts_with(bytes); }

EncodingPlan refused(std::string reason) {
  EncodingPlan plan;
  plan.kind = EncodingPlan::Kind::Refused;
  plan.reason = std::move(reason);
  return plan;
}

EncodingPlan ebcdicPlan(std::string_view head) {
  // The declaration is read in the plain EBCDIC code page, whose letters
  // and marks every EBCDIC one shares; its name then says which one the
  // document is in.
  auto first = singleByteTable("EBCDIC-US");
  if (const auto* reason = std::get_if<std::string>(&first)) return refused(*reason);
  std::string prolog;
  const std::string_view start = head.substr(0, 256);
  for (const char byte : start) {
    const int character = std::get<ByteTable>(first)[static_cast<unsigned char>(byte)];
    if (character < 0 || character >= 0x80) break;
    prolog.push_back(static_cast<char>(character));
    if (character == '>') break;
  }
  const std::string name = declaredName(prolog).value_or("EBCDIC-US");
  auto table = singleByteTable(name);
  const ByteTable* map = std::get_if<ByteTable>(&table);
  const std::string_view signature = "<?xm";
  for (std::size_t i = 0; map != nullptr && i < signature.size(); ++i) {
    if ((*map)[static_cast<unsigned char>(head[i])] != signature[i]) map = nullptr;
  }
  if (map == nullptr) {
    if (!decoded(name, "")) return refused(fmt::format("Unknown encoding \"{}\"", name));
    return refused(fmt::format("Unsupported encoding \"{}\": the document begins in EBCDIC, which it is not", name));
  }
  EncodingPlan plan;
  plan.kind = EncodingPlan::Kind::Table;
  plan.protocol = "UTF-8";
  plan.table = *map;
  return plan;
}

}  // namespace

EncodingPlan planEncoding(std::string_view head) {
  if (begins(head, "\x4C\x6F\xA7\x94")) return ebcdicPlan(head);
  EncodingPlan plan;
  // UTF-32, which expat would take for UTF-16 by its byte-order mark or
  // for bytes it can't read, is refused by name.
  std::optional<bool> wide;
  if (begins(head, std::string_view("\xFF\xFE\0\0", 4)) || begins(head, std::string_view("<\0\0\0", 4))) wide = false;
  if (begins(head, std::string_view("\0\0\xFE\xFF", 4)) || begins(head, std::string_view("\0\0\0<", 4))) wide = true;
  if (wide) {
    const std::size_t mark = head[0] == '<' || head[3] == '<' ? 0 : 4;
    const std::string name = declaredName(asciiOfUnits(head.substr(mark), 4, *wide)).value_or("UTF-32");
    return refused(fmt::format(
        "Unsupported encoding \"{}\": only single-byte encodings are read besides UTF-8 and UTF-16", name));
  }
  std::optional<bool> bigEndian;
  if (begins(head, "\xFF\xFE") || begins(head, std::string_view("<\0?\0", 4))) bigEndian = false;
  if (begins(head, "\xFE\xFF") || begins(head, std::string_view("\0<\0?", 4))) bigEndian = true;
  if (bigEndian) {
    const std::size_t mark = head[0] == '\xFF' || head[0] == '\xFE' ? 2 : 0;
    const auto name = declaredName(asciiOfUnits(head.substr(mark), 2, *bigEndian));
    if (name && !expatReads(*name) && namesUtf16(*name, *bigEndian)) {
      plan.kind = EncodingPlan::Kind::Declared;
      plan.protocol = *bigEndian ? "UTF-16BE" : "UTF-16LE";
    }
    return plan;
  }
  const auto name = declaredName(head.starts_with("\xEF\xBB\xBF") ? head.substr(3) : head);
  if (name && !expatReads(*name) && namesUtf8(*name)) {
    plan.kind = EncodingPlan::Kind::Declared;
    plan.protocol = "UTF-8";
  }
  return plan;
}

void appendThroughTable(const ByteTable& table, std::string_view bytes, std::string& out) {
  for (const char byte : bytes) {
    const int character = table[static_cast<unsigned char>(byte)];
    if (character < 0) {
      out.push_back('\xFF');
    } else {
      vaxo::util::appendUtf8(out, static_cast<char32_t>(character));
    }
  }
}

}  // namespace vaxo::core::io::xml::util
