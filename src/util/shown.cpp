#include "util/shown.hpp"

#include <algorithm>

namespace vaxo::util {
namespace {

constexpr char kHex[] = "0123456789abcdef";

bool isC0OrDel(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

// The second byte of a well-formed C1 character, which UTF-8 writes C2 80..C2 9F.
bool isC1(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xc2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
}

char named(unsigned char c) {
  switch (c) {
    case 0x07: return 'a';
    case 0x08: return 'b';
    case 0x0a: return 'n';
    case 0x0b: return 'v';
    case 0x0c: return 'f';
    case 0x0d: return 'r';
    case 0x1b: return 'e';
    default: return '\0';
  }
}

// Calls visit for each line of text, its line feed left out.
template <class Visit>
void forEachLine(std::string_view text, Visit&& visit) {
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    visit(text.substr(start, end - start), end < text.size());
    start = end + 1;
  }
}

}  // namespace

bool needsShowing(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isC0OrDel(static_cast<unsigned char>(text[i])) || isC1(text, i)) return true;
  }
  return false;
}

void appendShown(std::string& out, std::string_view text) {
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 = isC1(text, i);
    if (!c1 && !isC0OrDel(c)) continue;
    out.append(text.substr(plain, i - plain));
    out.push_back('\\');
    if (c1) {
      const auto second = static_cast<unsigned char>(text[++i]);
      out.append("u00");
      out.push_back(kHex[second >> 4]);
      out.push_back(kHex[second & 0xf]);
    } else if (const char name = named(c); name != '\0') {
      out.push_back(name);
    } else {
      out.push_back('x');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xf]);
    }
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

void appendLinesShown(std::string& out, std::string_view text) {
  forEachLine(text, [&](std::string_view line, bool ended) {
    appendShown(out, line);
    if (ended) out.push_back('\n');
  });
}

bool linesNeedShowing(std::string_view text) noexcept {
  bool needs = false;
  forEachLine(text, [&](std::string_view line, bool) { needs = needs || needsShowing(line); });
  return needs;
}

std::string linesShown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendLinesShown(out, text);
  return out;
}

std::string shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendShown(out, text);
  return out;
}

}  // namespace vaxo::util
