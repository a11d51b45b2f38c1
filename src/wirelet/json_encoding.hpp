#pragma once
// The value encoders of the JSON writer, and the one process-wide choice of
// how floats and doubles are written, made from the process property
// wirelet.json.float_encoding at the first use and fixed from then on:
//
//   "minimal" (default)  shortest decimal that reads back, plain notation
//                        from 10^-3 up to below 10^7 (1, 0.001, 1234567.125),
//                        else scientific (1E7, 9.999E-4, 4.9E-324)
//   "no_comma"           the same digits as an integer and a decimal exponent
//                        (-125E-2, 1E3, 100), never a decimal point
//   "fixed"              fixed-point text (NumberEncoding::writeDouble; floats
//                        with six decimals)
//
// Any other text selects minimal; letter case does not matter. With minimal
// and no_comma, both zeros give 0 and NaN/Infinity/-Infinity are quoted.
//
// An encoder appends only the number's text to a RepeatedByte (no key, no
// separator). A minimal or no_comma encoder holds the buffer during a call,
// so each sink owns its own; the fixed encoder is one stateless instance
// shared by every thread.
//
//   auto encoder = JsonEncoding::getFloatEncoder();
//   encoder->writeDouble(0.1, buffer);   // appends 0.1

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "wirelet/number_encoding.hpp"
#include "wirelet/repeated_field.hpp"
#include "wirelet/schubfach.hpp"

namespace vaxo::wirelet {

class JsonEncoding {
 public:
  JsonEncoding() = delete;

  using NumberEncoding = wirelet::NumberEncoding;
  using Base64Encoding = wirelet::Base64Encoding;
  using BooleanEncoding = wirelet::BooleanEncoding;

  static constexpr std::string_view FLOAT_ENCODING_PROPERTY = "wirelet.json.float_encoding";

  class FloatEncoder {
   public:
    virtual ~FloatEncoder() = default;
    virtual void writeDouble(double value, RepeatedByte& output) = 0;
    virtual void writeFloat(float value, RepeatedByte& output) = 0;
  };

  // Splits the value, writes the special values, and hands every other value
  // to the subclass as a decimal (negative, f, e) with f >= 1, possibly
  // ending in zeros. Each write reserves its worst case first (25 bytes for
  // a double, 16 for a float) and then stores by index.
  class SchubfachEncoder : public FloatEncoder, public Schubfach::DoubleEncoder, public Schubfach::FloatEncoder {
   public:
    void writeDouble(double value, RepeatedByte& output) final;
    void writeFloat(float value, RepeatedByte& output) final;

   protected:
    // What Schubfach's toDecimal does with this encoder as its sink, without
    // the extra call.
    void encodeDoubleDecimal(bool negative, Schubfach::Decimal d) {
      encodeDouble(negative, d.significand, d.exponent);
    }
    void encodeFloatDecimal(bool negative, Schubfach::Decimal d) {
      encodeFloat(negative, static_cast<std::int32_t>(d.significand), d.exponent);
    }

    // 1 and 2 (the zeros) write 0, 3 "Infinity", 4 "-Infinity", anything
    // else "NaN", all but the zero quoted; 0 is IllegalArgumentError
    // "not a special type".
    static void writeSpecial(std::int32_t code, RepeatedByte& output);

    // The buffer of the call in progress; null between calls.
    RepeatedByte* output_ = nullptr;
  };

  class MinimalFloatEncoder final : public SchubfachEncoder {
   public:
    void encodeDouble(bool negative, std::int64_t significand, std::int32_t exponent) override;
    void encodeFloat(bool negative, std::int32_t significand, std::int32_t exponent) override;
  };

  class NoCommaFloatEncoder final : public SchubfachEncoder {
   public:
    void encodeDouble(bool negative, std::int64_t significand, std::int32_t exponent) override;
    void encodeFloat(bool negative, std::int32_t significand, std::int32_t exponent) override;
  };

  class FixedFloatEncoder final : public FloatEncoder {
   public:
    static FixedFloatEncoder INSTANCE;

    void writeDouble(double value, RepeatedByte& output) override;
    // The float widened exactly to a double, with at most six decimals.
    void writeFloat(float value, RepeatedByte& output) override;
  };

  enum class FloatStyle { kMinimal, kNoComma, kFixed };

  // The style a property text selects; no text means "minimal".
  static FloatStyle floatStyleOf(std::optional<std::string_view> text) noexcept;
  // The style of this process, read from the property at the first call.
  static FloatStyle floatStyle();
  // The encoder for a new sink: the shared fixed instance, or a new encoder
  // that the sink owns.
  static std::shared_ptr<FloatEncoder> getFloatEncoder();
};

}  // namespace vaxo::wirelet
