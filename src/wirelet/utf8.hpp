#pragma once
// The UTF-8 codec of the message runtime.
//
// Texts of the system are std::string / std::string_view holding UTF-8, so
// encoding a text is a strict check plus a copy, and decoding bytes into a
// text checks (strict decoder) or repairs (lenient decoder) the bytes:
//  - the strict decoder, Utf8::decodeArray, rejects every malformed sequence
//    (overlong forms, encoded surrogates, code points above U+10FFFF,
//    truncated or stray bytes) with an IllegalArgumentError;
//  - the lenient decoder, DefaultUtf8Decoder, never fails on content: each
//    maximal malformed subpart (as Unicode recommends, one to three bytes)
//    becomes one U+FFFD.
// Decoders write into a caller's std::string, so a reused string allocates
// nothing once it has grown. All functions are stateless and thread-safe.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vaxo::wirelet {

// How a string field's bytes become its text; Utf8String::getString takes one.
class Utf8Decoder {
 public:
  virtual ~Utf8Decoder() = default;
  // Replaces text by the decoding of bytes.
  virtual void decode(std::span<const std::byte> bytes, std::string& text) const = 0;
};

// Lenient decoding: malformed input becomes U+FFFD; never fails on content.
class DefaultUtf8Decoder final : public Utf8Decoder {
 public:
  void decode(std::span<const std::byte> bytes, std::string& text) const override;
  // The one shared instance.
  static const DefaultUtf8Decoder& instance() noexcept;
};

class Utf8 {
 public:
  // The UTF-8 byte length of a text: its size, after checking that it is
  // well-formed ("Invalid UTF-8 at index N" otherwise) and fits an int32
  // ("UTF-8 length does not fit in int: N").
  static std::int32_t encodedLength(std::string_view text);

  // Writes the text into out[offset, offset + length) and returns offset plus
  // the bytes written. A malformed text fails with IllegalArgumentError
  // "Invalid UTF-8 at index N"; too little room with IndexOutOfBoundsError
  // "Failed writing C at index J", after the characters before C were written.
  static std::size_t encodeArray(std::string_view text, std::span<std::byte> out, std::size_t offset,
                                 std::size_t length);

  // Strict decoding: builder receives exactly the text of bytes, or the call
  // fails with "Invalid UTF-8", "Invalid UTF-8: Illegal leading byte in 2 bytes utf"
  // or "Invalid UTF-8: Illegal trailing byte in 2 bytes utf" (IllegalArgumentError)
  // and leaves a partial result.
  static void decodeArray(std::span<const std::byte> bytes, std::string& builder);
  // The same over buffer[offset, offset + length); a range outside the buffer
  // fails with IndexOutOfBoundsError "buffer length=L, index=O, size=N".
  static void decodeArray(std::span<const std::byte> buffer, std::int64_t offset, std::int64_t length,
                          std::string& builder);

  // The number of leading bytes that form well-formed UTF-8 (the size when all do).
  static std::size_t wellFormedPrefix(std::span<const std::byte> bytes) noexcept;
  static bool isWellFormed(std::span<const std::byte> bytes) noexcept {
    return wellFormedPrefix(bytes) == bytes.size();
  }
  static bool isWellFormed(std::string_view text) noexcept {
    return isWellFormed(std::as_bytes(std::span<const char>(text.data(), text.size())));
  }

  // At bytes[i]: the length (1 to 4) of the well-formed sequence that starts
  // there, or minus the length (1 to 3) of the maximal malformed subpart.
  static int sequenceAt(std::span<const std::byte> bytes, std::size_t i) noexcept;

  // Appends bytes to text, each maximal malformed subpart as U+FFFD.
  static void appendReplacing(std::span<const std::byte> bytes, std::string& text);
};

}  // namespace vaxo::wirelet
