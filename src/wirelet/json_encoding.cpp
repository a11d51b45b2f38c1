#include "wirelet/json_encoding.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "util/ascii.hpp"
#include "util/errors.hpp"
#include "util/process_properties.hpp"
#include "wirelet/byte_util.hpp"

namespace vaxo::wirelet {
namespace {

__extension__ using Uint128 = unsigned __int128;

using MathUtils = Schubfach::MathUtils;

constexpr std::int32_t kDoubleReserve = 25;  // "-" and at most 23 more, e.g. -1.7976931348623157E308
constexpr std::int32_t kFloatReserve = 16;   // "-" and at most 14 more, e.g. -3.4028235E-38

constexpr std::int32_t kZero = 1;
constexpr std::int32_t kNegativeZero = 2;
constexpr std::int32_t kInfinity = 3;
constexpr std::int32_t kNegativeInfinity = 4;
constexpr std::int32_t kNaN = 5;

constexpr std::uint32_t kMask28 = (1u << 28) - 1;

constexpr std::array<std::uint64_t, 18> kPow10 = [] {
  std::array<std::uint64_t, 18> p{};
  std::uint64_t v = 1;
  for (auto& e : p) {
    e = v;
    v *= 10;
  }
  return p;
}();

inline std::uint64_t pow10(std::int32_t e) { return kPow10[static_cast<std::size_t>(e)]; }

// Clears the encoder's buffer field on every way out of a call.
class HeldOutput {
 public:
  HeldOutput(RepeatedByte*& field, RepeatedByte& output) noexcept : field_(field) { field_ = &output; }
  ~HeldOutput() { field_ = nullptr; }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

 private:
  RepeatedByte*& field_;
};

inline std::uint64_t multiplyHigh(std::uint64_t a, std::uint64_t b) {
  return static_cast<std::uint64_t>((static_cast<Uint128>(a) * b) >> 64);
}

// Writes the text of a decimal into a buffer that has room for it, by index.
class DigitWriter {
 public:
  DigitWriter(std::int8_t* buf, std::int32_t pos) noexcept : buf_(buf), pos_(pos) {}

  std::int32_t position() const noexcept { return pos_; }
  void put(char c) noexcept { buf_[pos_++] = static_cast<std::int8_t>(c); }
  void digit(std::uint32_t d) noexcept { buf_[pos_++] = static_cast<std::int8_t>('0' + d); }

  // 0 <= v < 10^8 as eight digits, two at a time from the pair table: p
  // holds the digits not yet written as a 17.47 fixed-point fraction.
  void eightDigits(std::uint32_t v) noexcept {
    constexpr std::uint64_t kFraction = (std::uint64_t{1} << 47) - 1;
    std::uint64_t p = std::uint64_t{v} * 140737489;
    const std::uint64_t d0 = NumberEncoding::DIGIT_PAIRS[p >> 47];
    p = (p & kFraction) * 100;
    const std::uint64_t d1 = NumberEncoding::DIGIT_PAIRS[p >> 47];
    p = (p & kFraction) * 100;
    const std::uint64_t d2 = NumberEncoding::DIGIT_PAIRS[p >> 47];
    p = (p & kFraction) * 100;
    const std::uint64_t d3 = NumberEncoding::DIGIT_PAIRS[p >> 47];
    ByteUtil::writeUnsafeLittleEndian64(reinterpret_cast<std::byte*>(buf_ + pos_), d0 | d1 << 16 | d2 << 32 | d3 << 48);
    pos_ += 8;
  }

  // The digits of a group of eight, left to right in fixed point: `count`
  // more digits from y, returning what remains of y.
  std::uint32_t fixedPointDigits(std::uint32_t y, int count) noexcept {
    for (int i = 0; i < count; ++i) {
      const std::uint32_t t = 10 * y;
      digit(t >> 28);
      y = t & kMask28;
    }
    return y;
  }

  void removeTrailingZeroes() noexcept {
    while (buf_[pos_ - 1] == '0') --pos_;
    if (buf_[pos_ - 1] == '.') --pos_;
  }

  // 'E', '-' when negative, then one to three digits.
  void exponent(std::int32_t e) noexcept {
    put('E');
    if (e < 0) {
      put('-');
      e = -e;
    }
    const auto u = static_cast<std::uint32_t>(e);
    if (u < 10) {
      digit(u);
      return;
    }
    if (u >= 100) {
      digit(u / 100);
    }
    ByteUtil::writeUnsafeLittleEndian16(reinterpret_cast<std::byte*>(buf_ + pos_), NumberEncoding::DIGIT_PAIRS[u % 100]);
    pos_ += 2;
  }

 private:
  std::int8_t* buf_;
  std::int32_t pos_;
};

// The first digits of an eight-digit group g as a 4.28 fixed-point fraction
// y, so that each further digit is one multiplication by ten.
inline std::uint32_t fixedPointOf(std::uint32_t g) {
  return static_cast<std::uint32_t>(multiplyHigh((std::uint64_t{g} + 1) << 28, 193428131138340668u) >> 20) - 1;
}

// The decimal of the number of digits of f (f >= 1, below 10^18).
inline std::int32_t digitCount(std::uint64_t f) {
  std::int32_t n = MathUtils::flog10pow2(64 - std::countl_zero(f));
  if (f >= pow10(n)) ++n;
  return n;
}

// The minimal text of f * 10^e, 1 <= f < 10^17: seventeen digits
// h | m (8) | l (8), then placed by the decimal exponent.
std::int32_t minimalDouble(std::int8_t* buf, std::int32_t pos, bool negative, std::uint64_t f, std::int32_t e) {
  DigitWriter out(buf, pos);
  if (negative) out.put('-');
  const std::int32_t n = digitCount(f);
  f *= pow10(17 - n);
  e += n;
  const std::uint64_t hm = multiplyHigh(f, 193428131138340668u) >> 20;  // f / 10^8
  const auto l = static_cast<std::uint32_t>(f - 100000000 * hm);
  const auto h = static_cast<std::uint32_t>((hm * 1441151881) >> 57);  // hm / 10^8
  const auto m = static_cast<std::uint32_t>(hm - 100000000 * std::uint64_t{h});
  if (0 < e && e <= 7) {
    out.digit(h);
    const std::uint32_t y = out.fixedPointDigits(fixedPointOf(m), e - 1);
    out.put('.');
    out.fixedPointDigits(y, 9 - e);
    if (l != 0) out.eightDigits(l);
    out.removeTrailingZeroes();
  } else if (-3 < e && e <= 0) {
    out.put('0');
    out.put('.');
    for (; e < 0; ++e) out.put('0');
    out.digit(h);
    out.eightDigits(m);
    if (l != 0) out.eightDigits(l);
    out.removeTrailingZeroes();
  } else {
    out.digit(h);
    out.put('.');
    out.eightDigits(m);
    if (l != 0) out.eightDigits(l);
    out.removeTrailingZeroes();
    out.exponent(e - 1);
  }
  return out.position();
}

// The same with nine digits h | l (8) for floats.
std::int32_t minimalFloat(std::int8_t* buf, std::int32_t pos, bool negative, std::uint32_t f, std::int32_t e) {
  DigitWriter out(buf, pos);
  if (negative) out.put('-');
  const std::int32_t n = digitCount(f);
  f *= static_cast<std::uint32_t>(pow10(9 - n));
  e += n;
  const auto h = static_cast<std::uint32_t>((std::uint64_t{f} * 1441151881) >> 57);  // f / 10^8
  const std::uint32_t l = f - 100000000 * h;
  if (0 < e && e <= 7) {
    out.digit(h);
    const std::uint32_t y = out.fixedPointDigits(fixedPointOf(l), e - 1);
    out.put('.');
    out.fixedPointDigits(y, 9 - e);
    out.removeTrailingZeroes();
  } else if (-3 < e && e <= 0) {
    out.put('0');
    out.put('.');
    for (; e < 0; ++e) out.put('0');
    out.digit(h);
    out.eightDigits(l);
    out.removeTrailingZeroes();
  } else {
    out.digit(h);
    out.put('.');
    out.eightDigits(l);
    out.removeTrailingZeroes();
    out.exponent(e - 1);
  }
  return out.position();
}

// The digits of f as an integer, then the exponent, keeping one or two
// trailing zeros of an integer instead of writing E1 or E2.
std::int32_t noComma(std::int8_t* buf, std::int32_t pos, bool negative, std::uint64_t f, std::int32_t e) {
  if (negative) buf[pos++] = '-';
  const std::int32_t first = pos;
  std::int32_t end = NumberEncoding::writeUnsignedDigits(f, buf, pos);
  std::int32_t zeros = 0;
  while (end - 1 > first && buf[end - 1] == '0') {
    --end;
    ++zeros;
  }
  const std::int32_t exponent = e + zeros;
  if (exponent == 0) return end;
  if ((exponent == 1 || exponent == 2) && zeros >= exponent) return end + exponent;
  return NumberEncoding::writeExponent(buf, end, exponent);
}

JsonEncoding::FloatStyle readFloatStyle() {
  const std::optional<std::string> text = vaxo::util::ProcessProperties::get(JsonEncoding::FLOAT_ENCODING_PROPERTY);
  return JsonEncoding::floatStyleOf(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

}  // namespace

// ---------------------------------------------------------------------------
// SchubfachEncoder

void JsonEncoding::SchubfachEncoder::writeDouble(double value, RepeatedByte& output) {
  output.reserve(kDoubleReserve);
  const HeldOutput held(output_, output);
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const auto bq = static_cast<std::int32_t>((bits >> 52) & 0x7ff);
  const auto t = static_cast<std::int64_t>(bits & ((std::uint64_t{1} << 52) - 1));
  if (bq == 0x7ff) {
    writeSpecial(t != 0 ? kNaN : negative ? kNegativeInfinity : kInfinity, output);
  } else if (bq == 0) {
    if (t == 0) {
      writeSpecial(negative ? kNegativeZero : kZero, output);
    } else if (t < 3) {
      encodeDoubleDecimal(negative, Schubfach::DoubleToDecimal::decimal(-1074, 10 * t, -1));
    } else {
      encodeDoubleDecimal(negative, Schubfach::DoubleToDecimal::decimal(-1074, t, 0));
    }
  } else {
    const std::int64_t c = (std::int64_t{1} << 52) | t;
    const std::int32_t n = 1075 - bq;
    if (0 < n && n < 53 && (c & ((std::int64_t{1} << n) - 1)) == 0) {
      encodeDouble(negative, c >> n, 0);
    } else {
      encodeDoubleDecimal(negative, Schubfach::DoubleToDecimal::decimal(-n, c, 0));
    }
  }
}

void JsonEncoding::SchubfachEncoder::writeFloat(float value, RepeatedByte& output) {
  output.reserve(kFloatReserve);
  const HeldOutput held(output_, output);
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const auto bq = static_cast<std::int32_t>((bits >> 23) & 0xff);
  const auto t = static_cast<std::int32_t>(bits & ((1u << 23) - 1));
  if (bq == 0xff) {
    writeSpecial(t != 0 ? kNaN : negative ? kNegativeInfinity : kInfinity, output);
  } else if (bq == 0) {
    if (t == 0) {
      writeSpecial(negative ? kNegativeZero : kZero, output);
    } else if (t < 8) {
      encodeFloatDecimal(negative, Schubfach::FloatToDecimal::decimal(-149, 10 * t, -1));
    } else {
      encodeFloatDecimal(negative, Schubfach::FloatToDecimal::decimal(-149, t, 0));
    }
  } else {
    const std::int32_t c = (1 << 23) | t;
    const std::int32_t n = 150 - bq;
    if (0 < n && n < 24 && (c & ((1 << n) - 1)) == 0) {
      encodeFloat(negative, c >> n, 0);
    } else {
      encodeFloatDecimal(negative, Schubfach::FloatToDecimal::decimal(-n, c, 0));
    }
  }
}

void JsonEncoding::SchubfachEncoder::writeSpecial(std::int32_t code, RepeatedByte& output) {
  std::string_view text;
  switch (code) {
    case 0:
      throw vaxo::util::IllegalArgumentError("not a special type");
    case kZero:
    case kNegativeZero:
      text = "0";
      break;
    case kInfinity:
      text = "\"Infinity\"";
      break;
    case kNegativeInfinity:
      text = "\"-Infinity\"";
      break;
    default:
      text = "\"NaN\"";
      break;
  }
  const std::int32_t at = output.addLength(static_cast<std::int32_t>(text.size()));
  std::memcpy(output.array() + at, text.data(), text.size());
}

// ---------------------------------------------------------------------------
// MinimalFloatEncoder and NoCommaFloatEncoder

void JsonEncoding::MinimalFloatEncoder::encodeDouble(bool negative, std::int64_t significand, std::int32_t exponent) {
  output_->setLength(minimalDouble(output_->array(), output_->length(), negative,
                                   static_cast<std::uint64_t>(significand), exponent));
}

void JsonEncoding::MinimalFloatEncoder::encodeFloat(bool negative, std::int32_t significand, std::int32_t exponent) {
  output_->setLength(minimalFloat(output_->array(), output_->length(), negative,
                                  static_cast<std::uint32_t>(significand), exponent));
}

void JsonEncoding::NoCommaFloatEncoder::encodeDouble(bool negative, std::int64_t significand, std::int32_t exponent) {
  output_->setLength(
      noComma(output_->array(), output_->length(), negative, static_cast<std::uint64_t>(significand), exponent));
}

void JsonEncoding::NoCommaFloatEncoder::encodeFloat(bool negative, std::int32_t significand, std::int32_t exponent) {
  output_->setLength(
      noComma(output_->array(), output_->length(), negative, static_cast<std::uint64_t>(significand), exponent));
}

// ---------------------------------------------------------------------------
// FixedFloatEncoder

constinit JsonEncoding::FixedFloatEncoder JsonEncoding::FixedFloatEncoder::INSTANCE{};

void JsonEncoding::FixedFloatEncoder::writeDouble(double value, RepeatedByte& output) {
  NumberEncoding::writeDouble(value, output);
}

void JsonEncoding::FixedFloatEncoder::writeFloat(float value, RepeatedByte& output) {
  NumberEncoding::writeDouble6(static_cast<double>(value), output);
}

// ---------------------------------------------------------------------------
// Selection

JsonEncoding::FloatStyle JsonEncoding::floatStyleOf(std::optional<std::string_view> text) noexcept {
  // Compared as given: no trimming, no other spellings.
  const std::string_view style = text.value_or("minimal");
  if (vaxo::util::ascii::equalsIgnoreCase(style, "fixed")) return FloatStyle::kFixed;
  if (vaxo::util::ascii::equalsIgnoreCase(style, "no_comma")) return FloatStyle::kNoComma;
  return FloatStyle::kMinimal;
}

JsonEncoding::FloatStyle JsonEncoding::floatStyle() {
  static const FloatStyle style = readFloatStyle();
  return style;
}

std::shared_ptr<JsonEncoding::FloatEncoder> JsonEncoding::getFloatEncoder() {
  switch (floatStyle()) {
    case FloatStyle::kFixed:
      // Shared and never freed: a pointer without ownership.
      return std::shared_ptr<FloatEncoder>(std::shared_ptr<FloatEncoder>(), &FixedFloatEncoder::INSTANCE);
    case FloatStyle::kNoComma:
      return std::make_shared<NoCommaFloatEncoder>();
    case FloatStyle::kMinimal:
      break;
  }
  return std::make_shared<MinimalFloatEncoder>();
}

}  // namespace vaxo::wirelet
