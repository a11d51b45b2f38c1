// The number grammar is checked here character by character before
// std::from_chars converts what it accepted: from_chars alone takes neither a
// "+" nor the type letters, and knows nothing of the texts of the refusals.

#include "core/io/xml/util/text_formats.hpp"

#include "core/io/xml/util/text_words.hpp"
#include "core/io/xml/util/whitespace_items.hpp"

#include "util/ascii.hpp"
#include "util/errors.hpp"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace vaxo::core::io::xml::util {
namespace {

namespace ascii = vaxo::util::ascii;

constexpr bool isDigit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }
constexpr bool isHexDigit(char c) noexcept {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool isStrippable(char c) noexcept { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view strip(std::string_view text) noexcept {
  while (!text.empty() && isStrippable(text.front())) text.remove_prefix(1);
  while (!text.empty() && isStrippable(text.back())) text.remove_suffix(1);
  return text;
}

[[noreturn]] void refuse(std::string_view text) {
  if (text.size() > 1000) {
    throw vaxo::util::NumberFormatError(
        fmt::format("For input string: \"{} ... {}\"", text.substr(0, 497), text.substr(text.size() - 498)));
  }
  throw vaxo::util::NumberFormatError(fmt::format("For input string: \"{}\"", text));
}

bool isTypeLetter(char c) noexcept { return c == 'f' || c == 'F' || c == 'd' || c == 'D'; }

// Reads [+-]digits of an exponent starting at i; false when no digit follows.
bool skipExponent(std::string_view s, std::size_t& i) noexcept {
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  return i > digits;
}

// from_chars leaves the value alone when the magnitude is out of range; the
// formats read an overflow as an infinity and an underflow as zero.
template <typename Overflows>
double convert(std::string_view number, std::chars_format format, Overflows&& overflows) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value, format);
  if (error == std::errc::result_out_of_range) return overflows() ? std::numeric_limits<double>::infinity() : 0.0;
  if (error != std::errc() || end != number.data() + number.size()) return std::numeric_limits<double>::quiet_NaN();
  return value;
}

// Whether a decimal mantissa with this exponent text lies above 1.
bool decimalAboveOne(std::string_view mantissa, std::string_view exponent) {
  std::int64_t position = 0;  // decimal exponent of the first significant digit, plus one
  bool seenPoint = false;
  bool seenSignificant = false;
  std::int64_t leadingFractionZeros = 0;
  for (char c : mantissa) {
    if (c == '.') {
      seenPoint = true;
    } else if (!seenSignificant && c == '0') {
      if (seenPoint) ++leadingFractionZeros;
    } else if (!seenSignificant) {
      seenSignificant = true;
      if (!seenPoint) ++position;
    } else if (!seenPoint) {
      ++position;
    }
  }
  if (!seenSignificant) return false;
  position -= leadingFractionZeros;
  std::int64_t e = 0;
  bool negative = false;
  std::size_t i = 0;
  if (i < exponent.size() && (exponent[i] == '+' || exponent[i] == '-')) negative = exponent[i++] == '-';
  for (; i < exponent.size(); ++i) {
    if (e < 1'000'000'000) e = e * 10 + (exponent[i] - '0');
  }
  return position + (negative ? -e : e) > 0;
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

// The top bit of every byte that is not a digit's value (0..9). With its
// top bit cleared first, adding 0x76 to a byte sets that bit exactly from
// 10 up and never carries into the next byte.
constexpr std::uint64_t nonDigitValues(std::uint64_t values) noexcept {
  return (((values & kEveryByte * 0x7F) + kEveryByte * 0x76) | values) & kEveryByte * 0x80;
}

// The number of eight digit values, one per byte, the first the most
// significant: pairs, then fours, then eights, by multiplication.
constexpr std::uint64_t eightDigits(std::uint64_t values) noexcept {
  values = values * 10 + (values >> 8);
  constexpr std::uint64_t kLow = 0x000000FF000000FFull;
  return (((values & kLow) * (100 + (1000000ull << 32))) + (((values >> 16) & kLow) * (1 + (10000ull << 32)))) >> 32;
}

// A run's characters after its sign as digit values in a word's top bytes,
// its last in the top one (the bytes below become leading zeros), before
// any check of them; made only where the run fits.
struct ShortWord {
  std::uint64_t values = 0;
  bool negative = false;
  bool fits = false;    // a sign, then 1 to 8 bytes with eight readable
  bool single = false;  // one byte after the sign
};

[[gnu::always_inline]] inline ShortWord shortWord(const char* first, const char* last, const char* readable) noexcept {
  ShortWord word;
  word.negative = *first == '-';
  const char* const at = first + (word.negative || *first == '+' ? 1 : 0);
  const std::ptrdiff_t length = last - at;
  word.fits = length >= 1 && length <= 8 && readable - at >= 8;
  word.single = length == 1;
  if (word.fits) word.values = (loadTextWord(at) ^ (kEveryByte * '0')) << (8 * (8 - length));
  return word;
}

// A whole run [first, last) read as parsePlainDecimal reads it, when it is
// a sign and up to eight digits and point with eight bytes readable after
// the sign: all are checked at once in one word, false when the run is not
// of that kind. Its digits make at most 10^8, far below 2^53.
[[gnu::always_inline]] inline bool readShortRun(const char* first, const char* last, const char* readable,
                                              double& value) noexcept {
  const ShortWord word = shortWord(first, last, readable);
  if (!word.fits) return false;
  std::uint64_t values = word.values;
  const std::uint64_t stops = nonDigitValues(values);
  int scale = 0;
  if (stops != 0) {
    // One point, nothing else that is not a digit, and a digit beside it.
    const int shift = std::countr_zero(stops) - 7;  // to the point's byte
    if ((stops & (stops - 1)) != 0 || ((values >> shift) & 0xFF) != ('.' ^ '0') || word.single) return false;
    // The digits after the point moved down onto its byte, which leaves ten
    // times the number: a zero in the last place, one more in the scale.
    const std::uint64_t before = (stops >> 7) - 1;
    const std::uint64_t after = 0 - (stops << 1);
    values = (values & before) | ((values & after) >> 8);
    scale = 8 - shift / 8;
  }
  // w and 10^k are exact doubles, so one division rounds as from_chars does.
  const double magnitude = static_cast<double>(eightDigits(values)) / kPowersOfTen[scale];
  value = word.negative ? -magnitude : magnitude;
  return true;
}

#if defined(__SSE2__) || defined(__ARM_NEON)

// The divisor of the ten times the number that a point at byte p leaves,
// 10^(8 - p); p is 8 for a run without one.
constexpr double pointScale(int p) noexcept { return kPowersOfTen[8 - p]; }

// The stops of two words (their nonDigitValues, or one bit per byte): at
// most one in each, and none in a run of one byte.
template <typename Stops>
constexpr bool atMostOnePoint(Stops stops0, Stops stops1, bool single0, bool single1) noexcept {
  return ((stops0 & (stops0 - 1)) | (stops1 & (stops1 - 1))) == 0 && !(single0 && stops0 != 0) &&
         !(single1 && stops1 != 0);
}

// Two runs read at once, each exactly as readShortRun reads it: the words
// are made one by one, then checked and turned into numbers side by side,
// each in its half of a vector, by the same steps. False, with nothing
// written, unless both runs are of that kind.
[[gnu::always_inline]] inline bool readTwoShortRuns(const char* first0, const char* last0, const char* first1,
                                                    const char* last1, const char* readable, double* values) noexcept {
  const ShortWord a = shortWord(first0, last0, readable);
  const ShortWord b = shortWord(first1, last1, readable);
  if (!a.fits || !b.fits) return false;
#if defined(__SSE2__)
  __m128i words = _mm_set_epi64x(static_cast<long long>(b.values), static_cast<long long>(a.values));
  const __m128i stops =
      _mm_and_si128(_mm_or_si128(_mm_add_epi8(_mm_and_si128(words, _mm_set1_epi8(0x7F)), _mm_set1_epi8(0x76)), words),
                    _mm_set1_epi8(static_cast<char>(0x80)));
  const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
  const unsigned stops0 = mask & 0xFF;
  const unsigned stops1 = mask >> 8;
  if (!atMostOnePoint(stops0, stops1, a.single, b.single)) return false;
  // The stop must be a point: the lowest bit of its byte (none without
  // one), its byte, and '.' ^ '0' there.
  const __m128i unit = _mm_srli_epi64(stops, 7);
  const __m128i pointBytes = _mm_sub_epi64(_mm_slli_epi64(unit, 8), unit);
  const __m128i points = _mm_sub_epi64(_mm_slli_epi64(unit, 5), _mm_slli_epi64(unit, 1));
  const __m128i wrong = _mm_xor_si128(_mm_and_si128(words, pointBytes), points);
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(wrong, _mm_setzero_si128())) != 0xFFFF) return false;
  // The digits after the point moved down onto it.
  const __m128i before = _mm_sub_epi64(unit, _mm_set1_epi64x(1));
  const __m128i after = _mm_sub_epi64(_mm_setzero_si128(), _mm_add_epi64(stops, stops));
  words = _mm_or_si128(_mm_and_si128(words, before), _mm_srli_epi64(_mm_and_si128(words, after), 8));
  // Bytes to 16-bit lanes, then pairs, fours and eights of digits by
  // multiply-and-add; eight digits stay below 2^31.
  const __m128i zero = _mm_setzero_si128();
  const __m128i tens = _mm_set1_epi32(0x0001000A);
  const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(words, zero), tens),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(words, zero), tens));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
  const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));
  const __m128d scales =
      _mm_set_pd(pointScale(std::countr_zero(stops1 | 0x100u)), pointScale(std::countr_zero(stops0 | 0x100u)));
  const __m128d magnitudes = _mm_div_pd(_mm_cvtepi32_pd(eights), scales);
  const __m128i signs = _mm_set_epi64x(static_cast<long long>(std::uint64_t{b.negative} << 63),
                                       static_cast<long long>(std::uint64_t{a.negative} << 63));
  _mm_storeu_pd(values, _mm_xor_pd(magnitudes, _mm_castsi128_pd(signs)));
#else
  uint64x2_t words = vcombine_u64(vcreate_u64(a.values), vcreate_u64(b.values));
  const uint8x16_t bytes = vreinterpretq_u8_u64(words);
  const uint64x2_t stops = vreinterpretq_u64_u8(
      vandq_u8(vorrq_u8(vaddq_u8(vandq_u8(bytes, vdupq_n_u8(0x7F)), vdupq_n_u8(0x76)), bytes), vdupq_n_u8(0x80)));
  const std::uint64_t stops0 = vgetq_lane_u64(stops, 0);
  const std::uint64_t stops1 = vgetq_lane_u64(stops, 1);
  if (!atMostOnePoint(stops0, stops1, a.single, b.single)) return false;
  const uint64x2_t unit = vshrq_n_u64(stops, 7);
  const uint64x2_t pointBytes = vsubq_u64(vshlq_n_u64(unit, 8), unit);
  const uint64x2_t points = vsubq_u64(vshlq_n_u64(unit, 5), vshlq_n_u64(unit, 1));
  const uint64x2_t wrong = veorq_u64(vandq_u64(words, pointBytes), points);
  if ((vgetq_lane_u64(wrong, 0) | vgetq_lane_u64(wrong, 1)) != 0) return false;
  const uint64x2_t before = vsubq_u64(unit, vdupq_n_u64(1));
  const uint64x2_t after = vsubq_u64(vdupq_n_u64(0), vaddq_u64(stops, stops));
  words = vorrq_u64(vandq_u64(words, before), vshrq_n_u64(vandq_u64(words, after), 8));
  // Pairs by widening multiply and pairwise add, then fours and eights.
  const uint8x8_t tens = {10, 1, 10, 1, 10, 1, 10, 1};
  const uint8x16_t digits = vreinterpretq_u8_u64(words);
  const uint32x4_t pairs0 = vpaddlq_u16(vmull_u8(vget_low_u8(digits), tens));
  const uint32x4_t pairs1 = vpaddlq_u16(vmull_u8(vget_high_u8(digits), tens));
  const uint32x4_t hundreds = {100, 1, 100, 1};
  const uint32x4_t fours = vpaddq_u32(vmulq_u32(pairs0, hundreds), vmulq_u32(pairs1, hundreds));
  const uint32x4_t tenThousands = {10000, 1, 10000, 1};
  const uint32x4_t scaledFours = vmulq_u32(fours, tenThousands);
  const uint32x4_t eights = vpaddq_u32(scaledFours, scaledFours);
  const float64x2_t scales = {pointScale(std::countr_zero(stops0) / 8), pointScale(std::countr_zero(stops1) / 8)};
  const float64x2_t magnitudes = vdivq_f64(vcvtq_f64_u64(vmovl_u32(vget_low_u32(eights))), scales);
  const uint64x2_t signs = {std::uint64_t{a.negative} << 63, std::uint64_t{b.negative} << 63};
  vst1q_f64(values, vreinterpretq_f64_u64(veorq_u64(vreinterpretq_u64_f64(magnitudes), signs)));
#endif
  return true;
}

#endif

bool readPlainDecimal(std::string_view text, double& value) noexcept {
  const char* const end = text.data() + text.size();
  return TextFormats::parsePlainDecimal(text.data(), end, value) == end;
}

}  // namespace

// w and 10^k are exact doubles, so w / 10^k rounds once, to the nearest
// double, as from_chars does.
const char* TextFormats::parsePlainDecimal(const char* first, const char* last, double& value) noexcept {
  const char* at = first;
  if (at == last) return nullptr;
  const bool negative = *at == '-';
  if (negative || *at == '+') ++at;
  std::uint64_t w = 0;
  const auto digitsFrom = [&w, last](const char*& p) {
    const char* const start = p;
    for (; p != last; ++p) {
      const auto digit = static_cast<unsigned char>(*p - '0');
      if (digit > 9) break;
      w = w * 10 + digit;
    }
    return p - start;
  };
  const std::ptrdiff_t whole = digitsFrom(at);
  std::ptrdiff_t fraction = 0;
  if (at != last && *at == '.') fraction = digitsFrom(++at);
  const std::ptrdiff_t digits = whole + fraction;
  // 19 digits cannot wrap w; beyond them, or past 2^53, the full path rounds.
  if (digits == 0 || digits > 19 || fraction > 22 || w > (std::uint64_t{1} << 53)) return nullptr;
  const double magnitude = static_cast<double>(w) / kPowersOfTen[fraction];
  value = negative ? -magnitude : magnitude;
  return at;
}

double TextFormats::parseDecimal(std::string_view text) {
  double plain;
  if (readPlainDecimal(text, plain)) return plain;
  return parseDecimalGrammar(text);
}

// parseDecimal once the plain form did not read the text.
double TextFormats::parseDecimalGrammar(std::string_view text) {
  const std::string_view s = strip(text);
  if (s.empty()) throw vaxo::util::NumberFormatError("empty String");
  std::size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  const std::string_view body = s.substr(i);
  if (body == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (body == "Infinity") return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

  double magnitude = 0.0;
  if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    std::size_t j = 2;
    std::size_t digits = 0;
    while (j < body.size() && isHexDigit(body[j])) ++j, ++digits;
    if (j < body.size() && body[j] == '.') {
      ++j;
      while (j < body.size() && isHexDigit(body[j])) ++j, ++digits;
    }
    if (digits == 0 || j >= body.size() || (body[j] != 'p' && body[j] != 'P')) refuse(text);
    const std::size_t exponentStart = j + 1;
    ++j;
    if (!skipExponent(body, j)) refuse(text);
    const std::size_t numberEnd = j;
    if (j < body.size() && isTypeLetter(body[j])) ++j;
    if (j != body.size()) refuse(text);
    const std::string_view exponent = body.substr(exponentStart, numberEnd - exponentStart);
    magnitude = convert(body.substr(2, numberEnd - 2), std::chars_format::hex,
                        [&] { return exponent.empty() || exponent[0] != '-'; });
  } else {
    const std::size_t n = body.size();
    std::size_t j = 0;
    while (j < n && isDigit(body[j])) ++j;
    std::size_t digits = j;
    if (j < n && body[j] == '.') {
      const std::size_t fraction = ++j;
      while (j < n && isDigit(body[j])) ++j;
      digits += j - fraction;
      if (j < n && body[j] == '.') throw vaxo::util::NumberFormatError("multiple points");
    }
    if (digits == 0) refuse(text);
    const std::size_t mantissaEnd = j;
    std::string_view exponent;
    if (j < body.size() && (body[j] == 'e' || body[j] == 'E')) {
      ++j;
      const std::size_t exponentStart = j;
      if (!skipExponent(body, j)) refuse(text);
      exponent = body.substr(exponentStart, j - exponentStart);
    }
    const std::size_t numberEnd = j;
    if (j < body.size() && isTypeLetter(body[j])) ++j;
    if (j != body.size()) refuse(text);
    const std::string_view number = body.substr(0, numberEnd);
    magnitude = convert(number, std::chars_format::general,
                        [&] { return decimalAboveOne(body.substr(0, mantissaEnd), exponent); });
  }
  if (std::isnan(magnitude)) refuse(text);
  return negative ? -magnitude : magnitude;
}

double TextFormats::parseDouble(std::string_view text) {
  double plain;
  if (readPlainDecimal(text, plain)) return plain;
  // Every word starts with a letter n or i or a minus sign; a digit never does.
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return parseDecimalGrammar(text);
  if (ascii::equalsIgnoreCase(text, "NaN")) return std::numeric_limits<double>::quiet_NaN();
  if (ascii::equalsIgnoreCase(text, "Inf") || ascii::equalsIgnoreCase(text, "Infinity")) {
    return std::numeric_limits<double>::infinity();
  }
  if (ascii::equalsIgnoreCase(text, "-Inf") || ascii::equalsIgnoreCase(text, "-Infinity")) {
    return -std::numeric_limits<double>::infinity();
  }
  return parseDecimalGrammar(text);
}

void TextFormats::formatDouble(double value, std::string& out) {
  if (std::isnan(value)) {
    out.append("nan");
    return;
  }
  const bool negative = std::signbit(value);
  if (std::isinf(value)) {
    out.append(negative ? "-inf" : "inf");
    return;
  }
  if (negative) out.push_back('-');
  const double magnitude = std::fabs(value);
  if (magnitude == 0.0) {
    out.push_back('0');
    return;
  }
  // Shortest round-trip digits D and point position P: magnitude = 0.D x 10^P.
  char shortest[32];
  const auto written = std::to_chars(shortest, shortest + sizeof shortest, magnitude, std::chars_format::scientific);
  const std::string_view form(shortest, static_cast<std::size_t>(written.ptr - shortest));
  const std::size_t e = form.find('e');
  char digits[24];
  int count = 0;
  for (std::size_t k = 0; k < e; ++k) {
    if (form[k] != '.') digits[count++] = form[k];
  }
  int exponent = 0;
  std::from_chars(form.data() + e + (form[e + 1] == '+' ? 2 : 1), form.data() + form.size(), exponent);
  int point = exponent + 1;

  constexpr int kFractionDigits = 6;
  const int keep = point + kFractionDigits;
  if (count > keep) {
    if (keep < 0) {
      out.push_back('0');
      return;
    }
    const char first = digits[keep];
    bool restNonZero = false;
    for (int k = keep + 1; k < count; ++k) restNonZero = restNonZero || digits[k] != '0';
    if (first == '5' && !restNonZero) {
      // A tie in the shortest digits: the exact binary value decides, and
      // fixed-precision conversion rounds exactly that (ties to even).
      char fixed[400];
      const auto end = std::to_chars(fixed, fixed + sizeof fixed, magnitude, std::chars_format::fixed, kFractionDigits);
      std::string_view text(fixed, static_cast<std::size_t>(end.ptr - fixed));
      while (text.back() == '0') text.remove_suffix(1);
      if (text.back() == '.') text.remove_suffix(1);
      out.append(text);
      return;
    }
    const bool up = first > '5' || (first == '5' && restNonZero);
    count = keep;
    if (up) {
      int k = count - 1;
      while (k >= 0 && digits[k] == '9') digits[k--] = '0';
      if (k >= 0) {
        ++digits[k];
      } else {
        // Every kept digit carried over (or none was kept): one more leading digit.
        for (int m = count; m > 0; --m) digits[m] = digits[m - 1];
        digits[0] = '1';
        ++count;
        ++point;
      }
    }
  }
  while (count > 0 && digits[count - 1] == '0' && count > point) --count;
  if (count == 0) {
    out.push_back('0');
    return;
  }
  if (point <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits, static_cast<std::size_t>(count));
    return;
  }
  if (count <= point) {
    out.append(digits, static_cast<std::size_t>(count));
    out.append(static_cast<std::size_t>(point - count), '0');
    return;
  }
  out.append(digits, static_cast<std::size_t>(point));
  out.push_back('.');
  out.append(digits + point, static_cast<std::size_t>(count - point));
}

std::string TextFormats::formatDouble(double value) {
  std::string text;
  formatDouble(value, text);
  return text;
}

namespace {

// A run that is not a short plain decimal, as its item: nothing when it is
// only bytes up to U+0020, else the item read by parseDouble. Apart from the
// loop over the runs, so that loop stays small.
[[gnu::noinline]] void readOtherRun(const char* first, const char* last, std::vector<double>& out) {
  double value;
  if (TextFormats::parsePlainDecimal(first, last, value) == last) {
    out.push_back(value);
    return;
  }
  TextFormats::forEachWhitespaceSeparatedValue(std::string_view(first, static_cast<std::size_t>(last - first)),
                                               [&out](std::string_view item) { out.push_back(TextFormats::parseDouble(item)); });
}

}  // namespace

// A run yields at most one item (it holds no separator): room for one per
// run is made once. The reader of a run is inlined into the loop over the
// runs: as a call per run it cost about a twentieth of a whole document's read.
// Where the processor has vectors of two numbers (SSE2, NEON), the runs
// are read in twos, in order.
void TextFormats::parseDoubles(std::string_view text, std::vector<double>& out) {
  const WhitespaceItems runs(text);
  out.reserve(out.size() + runs.count());
  const char* const readable = text.data() + text.size();
  const auto readOne = [&out, readable](const char* first, const char* last) __attribute__((always_inline)) {
    double value;
    if (readShortRun(first, last, readable, value)) {
      out.push_back(value);
    } else {
      readOtherRun(first, last, out);
    }
  };
#if defined(__SSE2__) || defined(__ARM_NEON)
  const char* heldFirst = nullptr;  // a run waiting for the next
  const char* heldLast = nullptr;
  runs.forEach([&](const char* first, const char* last) __attribute__((always_inline)) {
    if (heldFirst == nullptr) {
      heldFirst = first;
      heldLast = last;
      return;
    }
    double two[2];
    if (readTwoShortRuns(heldFirst, heldLast, first, last, readable, two)) {
      out.push_back(two[0]);
      out.push_back(two[1]);
    } else {
      readOne(heldFirst, heldLast);
      readOne(first, last);
    }
    heldFirst = nullptr;
  });
  if (heldFirst != nullptr) readOne(heldFirst, heldLast);
#else
  runs.forEach(readOne);
#endif
}

void TextFormats::splitWhitespaceSeparatedValues(std::string_view text, std::vector<std::string_view>& out) {
  forEachWhitespaceSeparatedValue(text, [&out](std::string_view piece) { out.push_back(piece); });
}

std::vector<std::string> TextFormats::splitWhitespaceSeparatedValues(std::string_view text) {
  std::vector<std::string_view> views;
  splitWhitespaceSeparatedValues(text, views);
  return std::vector<std::string>(views.begin(), views.end());
}

}  // namespace vaxo::core::io::xml::util
