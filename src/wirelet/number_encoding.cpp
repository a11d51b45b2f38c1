/*
 * Turns integers, doubles, booleans and bytes into text at the end of a RepeatedByte. Numbers are
 * cut into groups of three digits, each copied from a table entry that also holds its digit
 * counts. Doubles are scaled to an integer and split into whole part and fraction, and those too
 * large for that go to writeLong or to Schubfach's shortest digits. The number writers reserve
 * their worst case first, fetch array() only then, store by index and set the length last; the
 * helpers that take a bare pointer never grow the buffer and rely on that room.
 */
#include "wirelet/number_encoding.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "util/errors.hpp"
#include "wirelet/byte_util.hpp"
#include "wirelet/schubfach.hpp"

namespace vaxo::wirelet {
namespace {

// An entry holds the three characters from the low byte up, hundreds first, so a little-endian
// store puts them in reading order. The top byte holds two counts: the digits without leading
// zeros in its high half, the digits up to the last non-zero one in its low half. For 50 the
// characters are 050 and both counts are 2, giving 0x22303530. Zero counts as one digit both ways.
constexpr std::array<std::uint32_t, 1000> makeThreeDigits() {
  std::array<std::uint32_t, 1000> table{};
  for (std::uint32_t i = 0; i < 1000; ++i) {
    const std::uint32_t hundreds = i / 100;
    const std::uint32_t tens = i / 10 % 10;
    const std::uint32_t units = i % 10;
    const std::uint32_t digits = i >= 100 ? 3 : i >= 10 ? 2 : 1;
    const std::uint32_t upToLastNonZero = i == 0 ? 1 : units != 0 ? 3 : tens != 0 ? 2 : 1;
    table[i] = ('0' + hundreds) | ('0' + tens) << 8 | ('0' + units) << 16 | (digits << 4 | upToLastNonZero) << 24;
  }
  return table;
}

// The tens character is in the low byte: 42 gives 0x3234, which a little-endian store writes as
// 42.
constexpr std::array<std::uint16_t, 100> makeDigitPairs() {
  std::array<std::uint16_t, 100> table{};
  for (std::uint32_t i = 0; i < 100; ++i) table[i] = static_cast<std::uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
  return table;
}

// Each the double nearest to 2^52 / 10^N: below it, the value scaled by 10^N
// stays where a double still resolves halves.
constexpr double kThreshold12 = 4503.599627370496;
constexpr double kThreshold9 = 4503599.627370496;
constexpr double kThreshold6 = 4503599627.370496;
constexpr double kThreshold3 = 4503599627370.496;
// Above 2^52 a double has no fraction, so converting it to int64 loses nothing; 2^63 is the first
// value that no longer fits.
constexpr double kTwoTo52 = 4503599627370496.0;
constexpr double kTwoTo63 = 9223372036854775808.0;

constexpr std::string_view kNegativeInfinity = "\"-Infinity\"";
constexpr std::string_view kInfinity = "\"Infinity\"";
constexpr std::string_view kNaN = "\"NaN\"";

inline std::byte* at(std::int8_t* buf, std::int32_t pos) {
  return reinterpret_cast<std::byte*>(buf + pos);
}

// The index is not checked: value must be from 0 to 999.
inline std::uint32_t entry(std::int32_t value) {
  return NumberEncoding::THREE_DIGITS[static_cast<std::size_t>(value)];
}

// Ends the switches over the table's counts, which are 1, 2 or 3 in every entry.
[[noreturn]] void invalidNumber() { throw vaxo::util::IllegalStateError("invalid number"); }

void appendText(RepeatedByte& output, std::string_view text) {
  const std::int32_t pos = output.addLength(static_cast<std::int32_t>(text.size()));
  std::memcpy(output.array() + pos, text.data(), text.size());
}

// 0 <= value < 2^32.
inline std::int32_t writeUnsigned32(std::uint32_t value, std::int8_t* buf, std::int32_t pos) {
  using N = NumberEncoding;
  // Only the leading group drops its zeros; later groups are padded. 1234567 is written as 1, 234,
  // 567, and 4294967295 as 4, 294, 967, 295.
  if (value < 1000) return pos + N::writeFirstDigits(buf, pos, static_cast<std::int32_t>(value));
  const std::uint32_t r1 = value % 1000;
  if (value < 1000000) {
    pos += N::writeFirstDigits(buf, pos, static_cast<std::int32_t>(value / 1000));
    return pos + N::writeThreeDigits(buf, pos, static_cast<std::int32_t>(r1));
  }
  const std::uint32_t m = value / 1000 % 1000;
  if (value < 1000000000) {
    pos += N::writeFirstDigits(buf, pos, static_cast<std::int32_t>(value / 1000000));
  } else {
    // A single leading digit, 1 to 4, then the millions.
    buf[pos++] = static_cast<std::int8_t>('0' + value / 1000000000);
    pos += N::writeThreeDigits(buf, pos, static_cast<std::int32_t>(value / 1000000 % 1000));
  }
  pos += N::writeThreeDigits(buf, pos, static_cast<std::int32_t>(m));
  return pos + N::writeThreeDigits(buf, pos, static_cast<std::int32_t>(r1));
}

// value < 10^9 as nine zero-padded digits.
inline std::int32_t writeNineDigits(std::uint32_t value, std::int8_t* buf, std::int32_t pos) {
  using N = NumberEncoding;
  pos += N::writeThreeDigits(buf, pos, static_cast<std::int32_t>(value / 1000000));
  pos += N::writeThreeDigits(buf, pos, static_cast<std::int32_t>(value / 1000 % 1000));
  return pos + N::writeThreeDigits(buf, pos, static_cast<std::int32_t>(value % 1000));
}

// Groups of three fraction digits, highest first: full groups up to the last
// non-zero one, that one without its trailing zeros. Some group is non-zero.
template <std::size_t Count>
std::int32_t writeFractionGroups(const std::array<std::int32_t, Count>& groups, std::int8_t* buf, std::int32_t pos) {
  // The search has no lower bound, so a caller must rule out a zero fraction first. Groups {1,
  // 500} give 001 and then 5, the fraction of 0.0015.
  std::size_t last = Count - 1;
  while (groups[last] == 0) --last;
  for (std::size_t i = 0; i < last; ++i) pos += NumberEncoding::writeThreeDigits(buf, pos, groups[i]);
  return pos + NumberEncoding::writeFinalDigits(buf, pos, groups[last]);
}

// d1 '.' d2..dn (a single 0 when n = 1) 'E' exponent, for a finite positive value.
void writeShortest(double magnitude, RepeatedByte& output) {
  // Room for 17 digits, the point, E, a minus and three exponent digits, 23 in all, plus the spare
  // byte that a three-digit store touches. A minus before the number is already in the buffer.
  output.reserve(24);
  Schubfach::Decimal d = Schubfach::shortest(magnitude);
  // Ends only because the significand is not zero, hence the need for a positive value.
  while (d.significand % 10 == 0) {
    d.significand /= 10;
    ++d.exponent;
  }
  std::int8_t* buf = output.array();
  const std::int32_t pos = output.length();
  // The digits go one place to the right; the first then moves before the point.
  std::int32_t end = NumberEncoding::writeUnsignedDigits(static_cast<std::uint64_t>(d.significand), buf, pos + 1);
  // For 1.5E300 the digits are 15 with exponent 299. Moving the 1 forward frees the place for the
  // point, and the exponent becomes 299 + 2 - 1 = 300, as the point now stands after the first
  // digit.
  const std::int32_t digits = end - pos - 1;
  buf[pos] = buf[pos + 1];
  buf[pos + 1] = '.';
  if (digits == 1) buf[end++] = '0';
  output.setLength(NumberEncoding::writeExponent(buf, end, d.exponent + digits - 1));
}

// Above the fixed-point band of the caller: an integer below 2^63 exactly,
// anything else as the shortest text.
void writeBeyondThreshold(double magnitude, RepeatedByte& output) {
  // In writeDouble, 1E16 prints as 10000000000000000 and 1E19, beyond int64, as 1.0E19. Between
  // the threshold and 2^52 a value can still have a fraction, so it takes the shortest form as
  // well: 1E13 gives 1.0E13.
  if (std::isinf(magnitude)) {
    appendText(output, kInfinity);
  } else if (magnitude > kTwoTo52 && magnitude < kTwoTo63) {
    NumberEncoding::writeLong(static_cast<std::int64_t>(magnitude), output);
  } else {
    writeShortest(magnitude, output);
  }
}

// The sign, the special values and the large magnitudes; true when the
// value is written. Otherwise value holds the magnitude, 0 <= value <= threshold.
bool writeOutsideBand(double& value, double threshold, RepeatedByte& output) {
  // Negative infinity is caught before the minus goes out, because its sign belongs inside the
  // quotes. Negative zero is not below 0 and gets no sign. NaN fails both comparisons and so
  // reaches its own test.
  if (value < 0) {
    if (std::isinf(value)) {
      appendText(output, kNegativeInfinity);
      return true;
    }
    output.add('-');
    value = -value;
  }
  if (value > threshold) {
    writeBeyondThreshold(value, output);
    return true;
  }
  if (std::isnan(value)) {
    appendText(output, kNaN);
    return true;
  }
  return false;
}

// The number of decimals kept at most; it fixes threshold and scale together at compile time, as
// one is only right for the other.
enum class Decimals { k12, k9, k6, k3 };

template <Decimals N>
void writeFixed(double value, RepeatedByte& output) {
  constexpr double kThreshold = N == Decimals::k12  ? kThreshold12
                                : N == Decimals::k9 ? kThreshold9
                                : N == Decimals::k6 ? kThreshold6
                                                    : kThreshold3;
  constexpr std::int64_t kScale = N == Decimals::k12  ? 1000000000000
                                  : N == Decimals::k9 ? 1000000000
                                  : N == Decimals::k6 ? 1000000
                                                      : 1000;
  output.reserve(NumberEncoding::MAX_FIXED_DOUBLE_SIZE);
  // When writeDouble calls, value is already a magnitude within the band, so this second pass
  // writes nothing.
  if (writeOutsideBand(value, kThreshold, output)) return;
  // Half up on the rounded product: two roundings, never one fused step.
  const double product = value * static_cast<double>(kScale);
  const double half = product + 0.5;
  // The cast cuts off what is left after adding the half. Whole and fraction are split only
  // afterwards, so a carry reaches the whole part: with three decimals 1.2346 becomes 1235 and
  // prints 1.235, while 1.9996 becomes 2000 and prints 2 without a point.
  const auto scaled = static_cast<std::int64_t>(half);
  const std::int64_t whole = scaled / kScale;
  const std::int64_t fraction = scaled % kScale;
  std::int8_t* buf = output.array();
  std::int32_t pos = NumberEncoding::writePositiveLong(whole, buf, output.length());
  if (fraction != 0) {
    buf[pos++] = '.';
    if constexpr (N == Decimals::k3) {
      pos += NumberEncoding::writeFinalDigits(buf, pos, static_cast<std::int32_t>(fraction));
    } else if constexpr (N == Decimals::k6) {
      pos = NumberEncoding::writeFraction6(static_cast<std::int32_t>(fraction), buf, pos);
    } else if constexpr (N == Decimals::k9) {
      pos = NumberEncoding::writeFraction9(static_cast<std::int32_t>(fraction), buf, pos);
    } else {
      // A twelve-digit fraction does not fit in 32 bits, so the divisions run in 64 bits and only
      // the groups, each below 1000, are narrowed.
      const std::array<std::int32_t, 4> groups{static_cast<std::int32_t>(fraction / 1000000000),
                                               static_cast<std::int32_t>(fraction / 1000000 % 1000),
                                               static_cast<std::int32_t>(fraction / 1000 % 1000),
                                               static_cast<std::int32_t>(fraction % 1000)};
      pos = writeFractionGroups(groups, buf, pos);
    }
  }
  output.setLength(pos);
}

}  // namespace

// Both tables are built at compile time, so numbers can be written even while other static objects
// are being initialized.
constinit const std::array<std::uint32_t, 1000> NumberEncoding::THREE_DIGITS = makeThreeDigits();
constinit const std::array<std::uint16_t, 100> NumberEncoding::DIGIT_PAIRS = makeDigitPairs();

// ---------------------------------------------------------------------------
// Digit groups

std::int32_t NumberEncoding::writeFirstDigits(std::int8_t* buf, std::int32_t pos, std::int32_t value) {
  // Returns the number of characters, not the new position, as the other two group writers do. The
  // shift skips the leading zeros: 42 is stored as 042, and e >> 8 leaves 42.
  const std::uint32_t e = entry(value);
  switch (e >> 28) {
    case 1:
      buf[pos] = static_cast<std::int8_t>(e >> 16);
      return 1;
    case 2:
      ByteUtil::writeUnsafeLittleEndian16(at(buf, pos), static_cast<std::uint16_t>(e >> 8));
      return 2;
    case 3:
      ByteUtil::writeUnsafeLittleEndian32(at(buf, pos), e);
      return 3;
    default:
      invalidNumber();
  }
}

// Stores four bytes but counts three. The fourth is the entry's count byte, which the next group
// overwrites or which stays beyond the final length, so the buffer needs one spare byte after the
// text.
std::int32_t NumberEncoding::writeThreeDigits(std::int8_t* buf, std::int32_t pos, std::int32_t value) {
  ByteUtil::writeUnsafeLittleEndian32(at(buf, pos), entry(value));
  return 3;
}

// Keeps leading zeros and drops trailing ones, as the end of a fraction needs: 250 gives 25 and 7
// gives 007. Zero gives a single 0.
std::int32_t NumberEncoding::writeFinalDigits(std::int8_t* buf, std::int32_t pos, std::int32_t value) {
  const std::uint32_t e = entry(value);
  switch ((e >> 24) & 0x3) {
    case 1:
      buf[pos] = static_cast<std::int8_t>(e);
      return 1;
    case 2:
      ByteUtil::writeUnsafeLittleEndian16(at(buf, pos), static_cast<std::uint16_t>(e));
      return 2;
    case 3:
      ByteUtil::writeUnsafeLittleEndian32(at(buf, pos), e);
      return 3;
    default:
      invalidNumber();
  }
}

// Returns the position after the last digit. value must not be negative: -1 would print as
// 4294967295.
std::int32_t NumberEncoding::writePositiveInt(std::int32_t value, std::int8_t* buf, std::int32_t pos) {
  return writeUnsigned32(static_cast<std::uint32_t>(value), buf, pos);
}

std::int32_t NumberEncoding::writePositiveLong(std::int64_t value, std::int8_t* buf, std::int32_t pos) {
  return writeUnsignedDigits(static_cast<std::uint64_t>(value), buf, pos);
}

// Splits off the low nine digits, and nine more from 10^18 up, so the remaining work is in 32
// bits. 5000000000 gives 5 and nine zeros; the largest value, 18446744073709551615, gives 18,
// 446744073 and 709551615. Returns the end position.
std::int32_t NumberEncoding::writeUnsignedDigits(std::uint64_t value, std::int8_t* buf, std::int32_t pos) {
  constexpr std::uint64_t kBillion = 1000000000;
  if (value <= std::numeric_limits<std::uint32_t>::max()) return writeUnsigned32(static_cast<std::uint32_t>(value), buf, pos);
  const std::uint64_t high = value / kBillion;
  const auto low = static_cast<std::uint32_t>(value % kBillion);
  if (high < kBillion) {
    pos = writeUnsigned32(static_cast<std::uint32_t>(high), buf, pos);
  } else {
    // At least 10^18: the leading digits (up to 18 for unsigned values), then
    // nine more.
    pos += writeFirstDigits(buf, pos, static_cast<std::int32_t>(high / kBillion));
    pos = writeNineDigits(static_cast<std::uint32_t>(high % kBillion), buf, pos);
  }
  return writeNineDigits(low, buf, pos);
}

// fraction counts billionths and must be from 1 to 999999999. 5000000 splits into {5, 0, 0} and
// gives 005, as in 0.005.
std::int32_t NumberEncoding::writeFraction9(std::int32_t fraction, std::int8_t* buf, std::int32_t pos) {
  const std::array<std::int32_t, 3> groups{fraction / 1000000, fraction / 1000 % 1000, fraction % 1000};
  return writeFractionGroups(groups, buf, pos);
}

// fraction counts millionths, from 1 to 999999; 250000 splits into {250, 0} and gives 25.
std::int32_t NumberEncoding::writeFraction6(std::int32_t fraction, std::int8_t* buf, std::int32_t pos) {
  const std::array<std::int32_t, 2> groups{fraction / 1000, fraction % 1000};
  return writeFractionGroups(groups, buf, pos);
}

// A positive exponent gets no plus sign, and zero gives E0.
std::int32_t NumberEncoding::writeExponent(std::int8_t* buf, std::int32_t pos, std::int32_t exponent) {
  buf[pos++] = 'E';
  if (exponent < 0) {
    buf[pos++] = '-';
    return writeUnsigned32(0u - static_cast<std::uint32_t>(exponent), buf, pos);
  }
  return writeUnsigned32(static_cast<std::uint32_t>(exponent), buf, pos);
}

// ---------------------------------------------------------------------------
// Integers

void NumberEncoding::writeInt(std::int32_t value, RepeatedByte& output) {
  // Must come before array(), since growing may move the storage.
  output.reserve(MAX_INT_SIZE);
  std::int8_t* buf = output.array();
  std::int32_t pos = output.length();
  auto magnitude = static_cast<std::uint32_t>(value);
  if (value < 0) {
    buf[pos++] = '-';
    // Negating in unsigned arithmetic also covers the smallest value: -2147483648 has the
    // magnitude 2147483648, which an int32 cannot hold.
    magnitude = 0u - magnitude;
  }
  output.setLength(writeUnsigned32(magnitude, buf, pos));
}

void NumberEncoding::writeLong(std::int64_t value, RepeatedByte& output) {
  output.reserve(MAX_LONG_SIZE);
  std::int8_t* buf = output.array();
  std::int32_t pos = output.length();
  auto magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    buf[pos++] = '-';
    // The zero widens to 64 bits here, so -2^63 gives the magnitude 2^63 without overflow.
    magnitude = 0u - magnitude;
  }
  output.setLength(writeUnsignedDigits(magnitude, buf, pos));
}

void NumberEncoding::writeUnsignedInt(std::uint32_t value, RepeatedByte& output) {
  output.reserve(MAX_INT_SIZE);
  output.setLength(writeUnsigned32(value, output.array(), output.length()));
}

void NumberEncoding::writeUnsignedLong(std::uint64_t value, RepeatedByte& output) {
  output.reserve(MAX_LONG_SIZE);
  output.setLength(writeUnsignedDigits(value, output.array(), output.length()));
}

// ---------------------------------------------------------------------------
// Fixed point

void NumberEncoding::writeDouble(double value, RepeatedByte& output) {
  // The extra byte is for the minus, which is written before writeFixed makes its own reserve.
  output.reserve(MAX_FIXED_DOUBLE_SIZE + 1);
  if (writeOutsideBand(value, kThreshold3, output)) return;
  // The larger the value, the fewer decimals a double can still round correctly: 3.25 allows up to
  // twelve, 5000.5 nine, 5E6 six and 5E9 three. A value equal to a threshold takes the next band.
  if (value < kThreshold12) {
    writeFixed<Decimals::k12>(value, output);
  } else if (value < kThreshold9) {
    writeFixed<Decimals::k9>(value, output);
  } else if (value < kThreshold6) {
    writeFixed<Decimals::k6>(value, output);
  } else {
    writeFixed<Decimals::k3>(value, output);
  }
}

// With the number of decimals fixed, a value above that band's threshold leaves fixed point early:
// writeDouble12 prints 5000.5 as 5.0005E3, while writeDouble moves on to nine decimals and prints
// 5000.5.
void NumberEncoding::writeDouble12(double value, RepeatedByte& output) { writeFixed<Decimals::k12>(value, output); }
void NumberEncoding::writeDouble9(double value, RepeatedByte& output) { writeFixed<Decimals::k9>(value, output); }
void NumberEncoding::writeDouble6(double value, RepeatedByte& output) { writeFixed<Decimals::k6>(value, output); }
void NumberEncoding::writeDouble3(double value, RepeatedByte& output) { writeFixed<Decimals::k3>(value, output); }

// ---------------------------------------------------------------------------
// Base64 and booleans

void Base64Encoding::writeQuotedBase64(const std::int8_t* bytes, std::int32_t length, RepeatedByte& output) {
  if (length < 0) throw vaxo::util::NegativeSizeError(std::to_string(length));
  // Four characters for each started group of three bytes, plus the quotes: 4 bytes take 4 * 2 + 2
  // = 10, none take 2. The sum is done in 64 bits because a large int32 length would overflow it.
  const std::int64_t size = std::int64_t{4} * ((std::int64_t{length} + 2) / 3) + 2;
  if (size > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
  // May move the storage, so bytes must not point into output itself. The length is final here,
  // and the code below fills exactly size bytes.
  const std::int32_t start = output.addLength(static_cast<std::int32_t>(size));
  auto* out = reinterpret_cast<char*>(output.array() + start);
  // Read as unsigned, or bytes from 0x80 up would spread their sign bit over the group.
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes);
  const char* alphabet = BASE64_ALPHABET.data();
  *out++ = '"';
  std::int32_t i = 0;
  for (; length - i >= 3; i += 3) {
    const std::uint32_t group = std::uint32_t{in[i]} << 16 | std::uint32_t{in[i + 1]} << 8 | in[i + 2];
    out[0] = alphabet[group >> 18];
    out[1] = alphabet[(group >> 12) & 63];
    out[2] = alphabet[(group >> 6) & 63];
    out[3] = alphabet[group & 63];
    out += 4;
  }
  // One byte gives two characters, the second padded with four zero bits: 0xFF gives the indexes
  // 63 and 48, then two equals signs.
  if (length - i == 1) {
    const std::uint32_t b0 = in[i];
    out[0] = alphabet[b0 >> 2];
    out[1] = alphabet[(b0 << 4) & 63];
    out[2] = '=';
    out[3] = '=';
    out += 4;
  } else if (length - i == 2) {
    // Two bytes give three characters, the last padded with two zero bits: 1 and 2 give the
    // indexes 0, 16 and 8.
    const std::uint32_t b0 = in[i];
    const std::uint32_t b1 = in[i + 1];
    out[0] = alphabet[b0 >> 2];
    out[1] = alphabet[((b0 << 4) | (b1 >> 4)) & 63];
    out[2] = alphabet[(b1 << 2) & 63];
    out[3] = '=';
    out += 4;
  }
  *out = '"';
}

void Base64Encoding::writeQuotedBase64(std::span<const std::byte> bytes, RepeatedByte& output) {
  // Checked before the narrowing cast, which could otherwise turn a huge size into a small or
  // negative length.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) throw std::bad_alloc();
  writeQuotedBase64(reinterpret_cast<const std::int8_t*>(bytes.data()), static_cast<std::int32_t>(bytes.size()),
                    output);
}

void BooleanEncoding::writeBoolean(bool value, RepeatedByte& output) {
  appendText(output, value ? std::string_view("true") : std::string_view("false"));
}

}  // namespace vaxo::wirelet
