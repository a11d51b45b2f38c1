/*
 * Measures text by walking its code points and adding up their column widths. Code points up to
 * U+FFFF are looked up in a table filled on first use; higher ones go through a binary search over
 * short range lists. The text walk first handles sequences that display as one symbol, and asks
 * for the width of a single code point only when nothing joins to it.
 */
#include "clique/internal/utils/char_width.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "clique/internal/utils/utf8_walk.hpp"

namespace vaxo::clique::internal::utils {
namespace {

struct Range {
  char32_t start;
  char32_t end;  // inclusive
};

// Ranges are inclusive at both ends. They are painted into the lookup table rather than searched,
// so their order does not matter.
constexpr Range kZeroWidthBasic[] = {
    {0x00AD, 0x00AD}, {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC},
    {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0711, 0x0711}, {0x0730, 0x074A}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957}, {0x0962, 0x0963},
    {0x0981, 0x0981}, {0x09BC, 0x09BC}, {0x09C1, 0x09C4}, {0x09CD, 0x09CD}, {0x09E2, 0x09E3}, {0x0A01, 0x0A02},
    {0x0A3C, 0x0A3C}, {0x0A41, 0x0A42}, {0x0A47, 0x0A48}, {0x0A4B, 0x0A4D}, {0x0A51, 0x0A51}, {0x0A70, 0x0A71},
    {0x0A75, 0x0A75}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x2028, 0x202F}, {0x2060, 0x2064}, {0x2066, 0x206F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
};

// Not sorted: 0x231A follows 0xFFE6. That works because these ranges too are painted into the
// table; a binary search over them would need ascending starts.
constexpr Range kWideBasic[] = {
    {0x2E80, 0x2FDF}, {0x2FF0, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF},
    {0xAC00, 0xD7AF}, {0xF900, 0xFAFF}, {0xFF01, 0xFF60}, {0xFFE0, 0xFFE6}, {0x231A, 0x231B}, {0x23E9, 0x23EC},
    {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F},
    {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE},
    {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD},
    {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755},
    {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50},
    {0x2B55, 0x2B55},
};

// Ascending starts, as the binary search needs.
constexpr std::array<Range, 11> kWideSupplementary = {{
    {0x1F000, 0x1F0FF}, {0x1F100, 0x1F1FF}, {0x1F200, 0x1F2FF}, {0x1F300, 0x1F5FF}, {0x1F600, 0x1F67F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7FF}, {0x1F900, 0x1F9FF}, {0x1FA00, 0x1FA6F}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FA1F},
}};

// Keep the starts ascending here as well, since this list goes through the same binary search.
constexpr std::array<Range, 3> kZeroWidthSupplementary = {{
    {0x1F3FB, 0x1F3FF},  // skin-tone modifiers, inside a wide range: checked first
    {0xE0001, 0xE007F},  // tag characters
    {0xE0100, 0xE01EF},  // supplementary variation selectors
}};

constexpr char32_t kVariationSelector16 = 0xFE0F;
constexpr char32_t kZeroWidthJoiner = 0x200D;

using BasicTable = std::array<std::int8_t, 0x10000>;

// One byte per code point from 0 to 0xFFFF, indexed directly. The initialiser of the local static
// runs once, even if several threads arrive together.
const BasicTable& basicTable() {
  static const BasicTable table = [] {
    BasicTable t;
    // The array starts uninitialised, so the default width 1 has to be written before the lists
    // overwrite parts of it.
    t.fill(1);
    // The + 1 turns the inclusive end into the exclusive end std::fill expects; without it a
    // one-element range such as U+00AD would paint nothing.
    for (const Range& r : kZeroWidthBasic) std::fill(t.begin() + r.start, t.begin() + r.end + 1, std::int8_t{0});
    for (const Range& r : kWideBasic) std::fill(t.begin() + r.start, t.begin() + r.end + 1, std::int8_t{2});
    return t;
  }();
  return table;
}

// Whether c lies in one of the ranges (starts ascending).
bool inRanges(char32_t c, std::span<const Range> ranges) {
  // Finds the first range that starts above c, so the range before it is the sole candidate. For
  // 0x1F650 the search stops at 0x1F680, and the previous range 0x1F600 to 0x1F67F contains it.
  // For 0x1F700 the previous range ends at 0x1F6FF, so the answer is false.
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), c,
                                      [](char32_t value, const Range& r) { return value < r.start; });
  // The comparison with begin() must come first: when c lies below all starts there is no previous
  // range to step back to.
  return after != ranges.begin() && c <= std::prev(after)->end;
}

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool isSkinTone(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
// Code points that attach to the one before them without a joiner in between.
bool joinsPrevious(char32_t c) { return c == kVariationSelector16 || isSkinTone(c); }

// A position in the text and the code point there.
struct Cursor {
  std::string_view text;
  std::size_t pos = 0;

  bool atEnd() const { return pos >= text.size(); }
  // Needs atEnd() to be false, because the decoder reads the byte at pos. A decoded length is at
  // least 1, so loops built on next() always advance.
  DecodedCodePoint peek() const { return decodeUtf8(text, pos); }
  char32_t next() {
    const DecodedCodePoint d = peek();
    pos += d.length;
    return d.codePoint;
  }
};

}  // namespace

std::int32_t CharWidth::ofCodePoint(char32_t c) {
  if (c <= 0xFFFF) return basicTable()[c];
  // Must precede the wide lookup: 0x1F3FB to 0x1F3FF also lies within the wide range starting at
  // 0x1F300 and would otherwise count 2.
  if (inRanges(c, kZeroWidthSupplementary)) return 0;
  if (inRanges(c, kWideSupplementary)) return 2;
  return 1;
}

std::int32_t CharWidth::of(std::string_view text) {
  std::int32_t width = 0;
  Cursor p{text};
  while (!p.atEnd()) {
    const char32_t c = p.next();
    // Indicators are taken in pairs from the left, so three in a row give 2 + 1 = 3. An unpaired
    // one counts 1 here, although ofCodePoint gives 2 for it.
    if (isRegionalIndicator(c)) {
      if (!p.atEnd() && isRegionalIndicator(p.peek().codePoint)) {
        p.next();
        width += 2;
      } else {
        width += 1;
      }
      continue;
    }
    // A second cursor looks ahead, and p takes over its position only if something joined.
    // Otherwise the following code point is left for the next round.
    Cursor q = p;
    bool joined = false;
    while (!q.atEnd()) {
      const char32_t following = q.peek().codePoint;
      if (joinsPrevious(following)) {
        joined = true;
        q.next();
      } else if (following == kZeroWidthJoiner) {
        joined = true;
        q.next();
        if (q.atEnd()) break;
        q.next();  // the joined code point, whatever it is
        while (!q.atEnd() && joinsPrevious(q.peek().codePoint)) q.next();
      } else {
        break;
      }
    }
    if (joined) {
      // The whole sequence counts 2, whatever its parts measure alone. U+2764 counts 1, but
      // followed by U+FE0F it counts 2; three wide emoji linked by two U+200D count 2, not 6.
      width += 2;
      p = q;
    } else {
      width += ofCodePoint(c);
    }
  }
  return width;
}

}  // namespace vaxo::clique::internal::utils
