#pragma once
// Shortest decimal of a binary floating-point value: of the decimals that read
// back to the same double or float under round-to-nearest-even, one with the
// fewest digits (one or two digits when a single digit would do) and of those
// the one nearest to the value, ties to an even last digit.
//
// Integer arithmetic only: three fixed-point products with a table of scaled
// powers of ten, no division, no allocation, no state. Any number of threads
// may convert at once. The caller splits the value into its binary parts and
// handles NaN, the infinities and the zeros itself; the decimal goes to a sink.
// appendText lays a value out as the message texts print it.
//
//   struct Print : Schubfach::DoubleEncoder { void encodeDouble(bool, int64_t f, int32_t e) override; };
//   Schubfach::DoubleToDecimal::toDecimal(false, q, c, 0, print);   // value c * 2^q

#include <cstdint>
#include <string>

namespace vaxo::wirelet {

class Schubfach {
 public:
  Schubfach() = delete;

  // A decimal significand * 10^exponent; the significand may end in zeros.
  struct Decimal {
    std::int64_t significand;
    std::int32_t exponent;
  };

  // Receives the decimal of one double: -significand * 10^exponent when
  // negative, else significand * 10^exponent, with 1 <= significand < 10^17.
  class DoubleEncoder {
   public:
    virtual ~DoubleEncoder() = default;
    virtual void encodeDouble(bool negative, std::int64_t significand, std::int32_t exponent) = 0;
  };

  // The same for one float, with 1 <= significand < 10^9.
  class FloatEncoder {
   public:
    virtual ~FloatEncoder() = default;
    virtual void encodeFloat(bool negative, std::int32_t significand, std::int32_t exponent) = 0;
  };

  class DoubleToDecimal {
   public:
    // The value c * 2^q (c > 0), with dk = -1 when a tiny subnormal
    // significand was scaled by ten (see split); calls sink once.
    static void toDecimal(bool negative, std::int32_t q, std::int64_t c, std::int32_t dk, DoubleEncoder& sink);
    static Decimal decimal(std::int32_t q, std::int64_t c, std::int32_t dk) noexcept;
  };

  class FloatToDecimal {
   public:
    static void toDecimal(bool negative, std::int32_t q, std::int32_t c, std::int32_t dk, FloatEncoder& sink);
    static Decimal decimal(std::int32_t q, std::int32_t c, std::int32_t dk) noexcept;
  };

  // Shortest decimal of a finite nonzero magnitude, bits split and the
  // integer shortcut taken as the JSON encoders do.
  static Decimal shortest(double magnitude) noexcept;
  static Decimal shortest(float magnitude) noexcept;

  // The standard text of a value: the shortest digits with at least one
  // after the point, plain from 10^-3 up to below 10^7 and in exponent form
  // otherwise ("1.0E7", "1.0E-4"); "NaN", "Infinity", "-Infinity"; "-0.0".
  static void appendText(std::string& out, double value);
  static void appendText(std::string& out, float value);

  class MathUtils {
   public:
    static constexpr std::int32_t kMinK = -324;
    static constexpr std::int32_t kMaxK = 292;

    // floor(q * log10(2))
    static constexpr std::int32_t flog10pow2(std::int32_t q) noexcept {
      return static_cast<std::int32_t>((static_cast<std::int64_t>(q) * 661971961083) >> 41);
    }
    // floor(log10(3/4 * 2^q))
    static constexpr std::int32_t flog10threeQuartersPow2(std::int32_t q) noexcept {
      return static_cast<std::int32_t>((static_cast<std::int64_t>(q) * 661971961083 - 274743187321) >> 41);
    }
    // floor(e * log2(10))
    static constexpr std::int32_t flog2pow10(std::int32_t e) noexcept {
      return static_cast<std::int32_t>((static_cast<std::int64_t>(e) * 913124641741) >> 38);
    }
    // Upper and lower 63 bits of the 126-bit floor(beta) + 1, where
    // 10^-k = beta * 2^r with 2^125 <= beta < 2^126; kMinK <= k <= kMaxK.
    static std::int64_t g1(std::int32_t k) noexcept;
    static std::int64_t g0(std::int32_t k) noexcept;
    // 10^e for 0 <= e <= 17.
    static std::int64_t pow10(std::int32_t e) noexcept;
  };
};

}  // namespace vaxo::wirelet
