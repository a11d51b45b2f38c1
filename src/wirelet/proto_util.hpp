#pragma once
// Small shared helpers of the message runtime: content equality of texts,
// the strict decode that the message model's string cache calls, and the
// precondition checks that the readers, writers and byte access share.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "wirelet/utf8.hpp"

namespace vaxo::wirelet {

class ProtoUtil {
 public:
  // The shared lenient decoder.
  static const Utf8Decoder& defaultDecoder() noexcept { return DefaultUtf8Decoder::instance(); }

  // Strict decoding into the caller's builder (Utf8::decodeArray).
  static void decodeUtf8(std::span<const std::byte> bytes, std::string& builder) {
    Utf8::decodeArray(bytes, builder);
  }

  // Equal byte for byte: case-sensitive, no normalisation.
  static bool isEqual(std::string_view a, std::string_view b) noexcept { return a == b; }

  // IllegalArgumentError with the message when the condition is false.
  static void checkArgument(bool condition, const char* message);
  // IllegalStateError with the message when the condition is false.
  static void checkState(bool condition, const char* message);
  // IndexOutOfBoundsError (without message) unless 0 <= offset, 0 <= length
  // and [offset, offset + length) lies inside a buffer of bufferSize bytes.
  static void checkBounds(std::size_t bufferSize, std::int64_t offset, std::int64_t length);
};

}  // namespace vaxo::wirelet
