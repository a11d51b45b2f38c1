#pragma once
// JSON text of the values that are not strings or shortest floats: integers,
// doubles in fixed-point notation, byte strings as quoted Base64, booleans.
//
// Each writer appends ASCII to a RepeatedByte output buffer and sets its
// length to the end of what it wrote; none writes keys, separators or white
// space. Numbers are bare; only NaN and the infinities come out quoted. The
// buffer writers reserve their worst case once and then store by index, the
// digits three at a time from a table (a 32-bit store whose fourth byte is
// scratch beyond the text, hence one spare byte in every reservation).
//
// The bare-array writers store into memory the caller has made room for
// (everything they write plus one byte) and return the position after the
// text; they touch no length.
//
// Stateless; the tables are constants, so any thread may call any writer on
// its own buffer. Only growth of the buffer can fail (RepeatedByte's errors).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "wirelet/repeated_field.hpp"

namespace vaxo::wirelet {

class NumberEncoding {
 public:
  NumberEncoding() = delete;

  static constexpr std::int32_t MAX_INT_SIZE = 12;           // "-2147483648" and a scratch byte
  static constexpr std::int32_t MAX_LONG_SIZE = 21;          // "-9223372036854775808" and a scratch byte
  static constexpr std::int32_t MAX_FIXED_DOUBLE_SIZE = 22;  // MAX_LONG_SIZE and a decimal point

  // Entry i: the three zero-padded ASCII digits of i in bytes 0 to 2 (as a
  // little-endian word), byte 3 the count of digits without leading zeros
  // (high four bits) and the count up to the last non-zero digit (low four).
  static const std::array<std::uint32_t, 1000> THREE_DIGITS;
  // Entry i: the two ASCII digits of i, tens digit in the low byte.
  static const std::array<std::uint16_t, 100> DIGIT_PAIRS;

  static void writeInt(std::int32_t value, RepeatedByte& output);
  static void writeLong(std::int64_t value, RepeatedByte& output);
  // Unsigned fields (uint32, fixed32, uint64, fixed64) print their unsigned
  // value: 4294967295, not -1.
  static void writeUnsignedInt(std::uint32_t value, RepeatedByte& output);
  static void writeUnsignedLong(std::uint64_t value, RepeatedByte& output);

  // Fixed point with 12, 9, 6 or 3 decimals chosen by magnitude, so that the
  // scaled value stays below 2^52; larger magnitudes as integers or
  // d.dddE<exp>; NaN and the infinities as quoted texts.
  static void writeDouble(double value, RepeatedByte& output);
  // At most N decimals (rounded half up on the double product), trailing
  // zeros and a bare point dropped.
  static void writeDouble12(double value, RepeatedByte& output);
  static void writeDouble9(double value, RepeatedByte& output);
  static void writeDouble6(double value, RepeatedByte& output);
  static void writeDouble3(double value, RepeatedByte& output);

  // ---- bare array ----
  static std::int32_t writePositiveInt(std::int32_t value, std::int8_t* buf, std::int32_t pos);
  static std::int32_t writePositiveLong(std::int64_t value, std::int8_t* buf, std::int32_t pos);
  static std::int32_t writeUnsignedDigits(std::uint64_t value, std::int8_t* buf, std::int32_t pos);
  // value 0 to 999 without leading zeros; returns the count written.
  static std::int32_t writeFirstDigits(std::int8_t* buf, std::int32_t pos, std::int32_t value);
  // value 0 to 999 as three digits; returns 3.
  static std::int32_t writeThreeDigits(std::int8_t* buf, std::int32_t pos, std::int32_t value);
  // value 1 to 999 as three digits without trailing zeros; returns the count.
  static std::int32_t writeFinalDigits(std::int8_t* buf, std::int32_t pos, std::int32_t value);
  // fraction 1 to 999999999 (or 999999) as nine (six) digits without trailing zeros.
  static std::int32_t writeFraction9(std::int32_t fraction, std::int8_t* buf, std::int32_t pos);
  static std::int32_t writeFraction6(std::int32_t fraction, std::int8_t* buf, std::int32_t pos);
  // 'E', '-' when negative, the digits of the magnitude.
  static std::int32_t writeExponent(std::int8_t* buf, std::int32_t pos, std::int32_t exponent);
};

class Base64Encoding {
 public:
  Base64Encoding() = delete;

  // The standard alphabet of RFC 4648, padded, without line breaks.
  static constexpr std::string_view BASE64_ALPHABET =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

  // A double quote, the Base64 text of the first length bytes, a double quote.
  static void writeQuotedBase64(const std::int8_t* bytes, std::int32_t length, RepeatedByte& output);
  static void writeQuotedBase64(std::span<const std::byte> bytes, RepeatedByte& output);
};

class BooleanEncoding {
 public:
  BooleanEncoding() = delete;

  static void writeBoolean(bool value, RepeatedByte& output);
};

}  // namespace vaxo::wirelet
