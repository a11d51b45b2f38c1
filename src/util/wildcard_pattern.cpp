#include "util/wildcard_pattern.hpp"

#include <cstdint>

#include "util/errors.hpp"

namespace vaxo::util {
namespace {

// A byte that does not start valid UTF-8 maps to U+DC80..U+DCFF: valid
// UTF-8 never decodes to a surrogate, so distinct inputs stay distinct.
constexpr char32_t kStrayByteBase = 0xDC00;

struct Decoded {
  char32_t codePoint;
  std::size_t length;
};

// One code point at text[i] (i < text.size()), strict UTF-8: no overlong
// forms, no surrogates, nothing above U+10FFFF.
Decoded decodeAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 4;
  char32_t value = lead & 0x07U;
  char32_t minimum = 0x10000;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1FU;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0FU;
    minimum = 0x800;
  } else if (lead < 0xF0 || lead > 0xF4) {
    return {kStrayByteBase + lead, 1};
  }
  if (text.size() - i < length) return {kStrayByteBase + lead, 1};
  for (std::size_t k = 1; k < length; ++k) {
    const std::uint8_t next = byte(i + k);
    if ((next & 0xC0U) != 0x80U) return {kStrayByteBase + lead, 1};
    value = (value << 6) | (next & 0x3FU);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {kStrayByteBase + lead, 1};
  }
  return {value, length};
}

constexpr bool isLineBreak(char32_t c) { return c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The characters with a meaning in the expression text; "+" among them,
// since a wildcard's "+" stands for itself.
constexpr bool isEscaped(char32_t c) {
  constexpr std::string_view kEscaped = "$()+.[\\]^{|}";
  return c < 0x80 && kEscaped.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string_view nonNull(const char* wildcard) {
  if (wildcard == nullptr) throw NullArgumentError("");
  return wildcard;
}

}  // namespace

WildcardPattern WildcardPattern::compile(const char* wildcard) { return compile(nonNull(wildcard)); }

WildcardPattern WildcardPattern::compile(std::string_view wildcard) {
  std::vector<Element> elements;
  for (std::size_t i = 0; i < wildcard.size();) {
    const Decoded d = decodeAt(wildcard, i);
    i += d.length;
    if (d.codePoint == '*') {
      if (elements.empty() || elements.back().kind != Kind::AnyRun) elements.push_back({Kind::AnyRun, 0});
    } else if (d.codePoint == '?') {
      elements.push_back({Kind::AnyOne, 0});
    } else {
      elements.push_back({Kind::Literal, d.codePoint});
    }
  }
  return WildcardPattern(std::move(elements), wildcardToRegexPattern(wildcard));
}

std::string WildcardPattern::wildcardToRegexPattern(const char* wildcard) {
  return wildcardToRegexPattern(nonNull(wildcard));
}

std::string WildcardPattern::wildcardToRegexPattern(std::string_view wildcard) {
  std::string out = "^";
  for (std::size_t i = 0; i < wildcard.size();) {
    const Decoded d = decodeAt(wildcard, i);
    if (d.codePoint == '*') {
      out += ".*";
    } else if (d.codePoint == '?') {
      out += '.';
    } else {
      if (isEscaped(d.codePoint)) out += '\\';
      out.append(wildcard.substr(i, d.length));
    }
    i += d.length;
  }
  out += '$';
  return out;
}

bool WildcardPattern::matches(std::string_view text) const {
  // Simulates the pattern as a set of positions reached so far: one pass
  // over the text, no backtracking. active[k]: elements before k matched.
  const std::size_t n = elements_.size();
  std::vector<char> active(n + 1, 0);
  std::vector<char> next(n + 1, 0);
  const auto close = [&](std::vector<char>& states) {
    // An AnyRun may match nothing, so reaching it also reaches what follows.
    for (std::size_t k = 0; k < n; ++k) {
      if (states[k] && elements_[k].kind == Kind::AnyRun) states[k + 1] = 1;
    }
  };
  active[0] = 1;
  close(active);
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decodeAt(text, i);
    i += d.length;
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t k = 0; k < n; ++k) {
      if (!active[k]) continue;
      const Element& e = elements_[k];
      const bool advances = e.kind == Kind::Literal ? e.codePoint == d.codePoint : !isLineBreak(d.codePoint);
      if (!advances) continue;
      // An AnyRun consumes the character and stays where it is.
      next[e.kind == Kind::AnyRun ? k : k + 1] = 1;
      any = true;
    }
    if (!any) return false;
    close(next);
    active.swap(next);
  }
  return active[n] != 0;
}

}  // namespace vaxo::util
