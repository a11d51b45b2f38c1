/*
 * Text handling for registry entries: an age formatter, an ordering, a caseless comparison and an
 * ASCII lower-caser. The ordering and the comparison both decode their UTF-8 input through two
 * independent walkers, one code unit per step, so neither builds a converted string. Malformed
 * bytes come out as units instead of raising an error, which gives every input a defined result.
 * The caseless path adds case mapping on single units, fixed for ASCII and Latin-1 and dependent
 * on the process locale beyond that.
 */
#include "core/ipc/behavior/device_text.hpp"

#include <fmt/format.h>

#include <cwctype>

namespace vaxo::core::ipc::behavior {
namespace {

// Walks UTF-8 text as UTF-16 code units.
class Utf16Units {
 public:
  explicit Utf16Units(std::string_view text) : text_(text) {}

  // Returns false at the end of the text and leaves unit untouched. A code point above U+FFFF
  // takes two calls: U+1F600 gives 0xD83D, then 0xDE00 from pendingLow_ before any further byte is
  // read.
  bool next(char16_t& unit) {
    if (pendingLow_ != 0) {
      unit = pendingLow_;
      pendingLow_ = 0;
      return true;
    }
    if (at_ >= text_.size()) return false;
    const char32_t codePoint = decode();
    if (codePoint >= 0x10000) {
      const char32_t v = codePoint - 0x10000;
      unit = static_cast<char16_t>(0xD800 + (v >> 10));
      pendingLow_ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      unit = static_cast<char16_t>(codePoint);
    }
    return true;
  }

 private:
  // Needs at_ inside the text. Every path advances at_ by at least one byte, so a walk always
  // ends.
  char32_t decode() {
    const auto lead = static_cast<unsigned char>(text_[at_]);
    int extra = 0;
    char32_t value = lead;
    char32_t minimum = 0;
    if (lead >= 0xF0 && lead < 0xF5) {
      extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      extra = 1, value = lead & 0x1F, minimum = 0x80;
    }
    // Covers ASCII, bytes that cannot lead a sequence, and sequences cut off by the end of the
    // text.
    if (extra == 0 || at_ + static_cast<std::size_t>(extra) >= text_.size()) {
      ++at_;
      return lead;
    }
    char32_t result = value;
    for (int i = 1; i <= extra; ++i) {
      const auto c = static_cast<unsigned char>(text_[at_ + static_cast<std::size_t>(i)]);
      if ((c & 0xC0) != 0x80) {
        ++at_;
        return lead;
      }
      result = (result << 6) | (c & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and encoded surrogates. E0 80 80 decodes to 0,
    // below 0x800, so 0xE0 is returned alone and the two 0x80 bytes follow as units of their own.
    if (result < minimum || result > 0x10FFFF || (result >= 0xD800 && result < 0xE000)) {
      ++at_;
      return lead;
    }
    at_ += static_cast<std::size_t>(extra) + 1;
    return result;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  // Zero means nothing is pending; a low surrogate is at least 0xDC00, so the two cannot be
  // confused.
  char16_t pendingLow_ = 0;
};

char16_t toUpper(char16_t unit) {
  // Half of a surrogate pair has no case of its own, so letters above U+FFFF match only when
  // identical.
  if (unit >= 0xD800 && unit < 0xE000) return unit;
  return static_cast<char16_t>(std::towupper(static_cast<wint_t>(unit)));
}

char16_t toLower(char16_t unit) {
  if (unit >= 0xD800 && unit < 0xE000) return unit;
  return static_cast<char16_t>(std::towlower(static_cast<wint_t>(unit)));
}

// ASCII and Latin-1 letters change case in any locale; towupper covers the
// rest where the process locale knows it.
char16_t simpleUpper(char16_t unit) {
  if (unit >= u'a' && unit <= u'z') return static_cast<char16_t>(unit - 32);
  // 0xF7 is the division sign, not a letter. 0xFF is left to towupper because its capital, U+0178,
  // is not 32 below it.
  if (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) return static_cast<char16_t>(unit - 32);
  return toUpper(unit);
}

char16_t simpleLower(char16_t unit) {
  if (unit >= u'A' && unit <= u'Z') return static_cast<char16_t>(unit + 32);
  if (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7) return static_cast<char16_t>(unit + 32);
  return toLower(unit);
}

}  // namespace

void DeviceText::appendStaleTime(std::int64_t micros, std::string& text) {
  constexpr std::int64_t kDay = 86'400'000'000;
  constexpr std::int64_t kHour = 3'600'000'000;
  constexpr std::int64_t kMinute = 60'000'000;
  constexpr std::int64_t kSecond = 1'000'000;
  // Each unit is taken out before the next smaller one is computed, and zero units are skipped:
  // 86,405,000,000 gives "1d 5s".
  const std::int64_t days = micros / kDay;
  if (days >= 1) {
    fmt::format_to(std::back_inserter(text), "{}d ", days);
    micros -= days * kDay;
  }
  const std::int64_t hours = micros / kHour;
  if (hours >= 1) {
    fmt::format_to(std::back_inserter(text), "{}h ", hours);
    micros -= hours * kHour;
  }
  const std::int64_t minutes = micros / kMinute;
  if (minutes >= 1) {
    fmt::format_to(std::back_inserter(text), "{}m ", minutes);
    micros -= minutes * kMinute;
  }
  fmt::format_to(std::back_inserter(text), "{}s", micros / kSecond);
}

std::int32_t DeviceText::compareUtf16(std::string_view a, std::string_view b) {
  Utf16Units left(a);
  Utf16Units right(b);
  std::int32_t leftCount = 0;
  std::int32_t rightCount = 0;
  for (;;) {
    char16_t x = 0;
    char16_t y = 0;
    const bool hasX = left.next(x);
    const bool hasY = right.next(y);
    if (hasX) ++leftCount;
    if (hasY) ++rightCount;
    if (hasX && hasY) {
      // Surrogates sort below U+E000 to U+FFFF, so this order differs from code point order there.
      if (x != y) return static_cast<std::int32_t>(x) - static_cast<std::int32_t>(y);
      continue;
    }
    // Count what is left of the longer text.
    char16_t rest = 0;
    if (hasX) {
      while (left.next(rest)) ++leftCount;
    } else if (hasY) {
      while (right.next(rest)) ++rightCount;
    }
    // Reached only when one text is a prefix of the other or both are equal: "ab" against "abcd"
    // gives 2 - 4 = -2.
    return leftCount - rightCount;
  }
}

bool DeviceText::equalsIgnoreCase(std::string_view a, std::string_view b) {
  Utf16Units left(a);
  Utf16Units right(b);
  for (;;) {
    char16_t x = 0;
    char16_t y = 0;
    const bool hasX = left.next(x);
    const bool hasY = right.next(y);
    if (hasX != hasY) return false;
    if (!hasX) return true;
    if (x == y) continue;
    const char16_t upperX = simpleUpper(x);
    const char16_t upperY = simpleUpper(y);
    if (upperX == upperY) continue;
    if (simpleLower(upperX) == simpleLower(upperY)) continue;
    return false;
  }
}

std::string DeviceText::asciiLower(std::string_view text) {
  std::string lower(text);
  // Bytes of multi-byte sequences lie outside A to Z, so they and the length stay unchanged.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower;
}

}  // namespace vaxo::core::ipc::behavior
