#pragma once
// Byte orders of buffers and sinks, and the conversion of one value into
// bytes of either order. The machine's order comes from std::endian; the
// swaps are the compiler's byte-swap builtins.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vaxo::matlab::mat::util {

enum class ByteOrder { LittleEndian, BigEndian };

constexpr ByteOrder nativeOrder() noexcept {
  return std::endian::native == std::endian::little ? ByteOrder::LittleEndian : ByteOrder::BigEndian;
}

constexpr ByteOrder opposite(ByteOrder order) noexcept {
  return order == ByteOrder::LittleEndian ? ByteOrder::BigEndian : ByteOrder::LittleEndian;
}

// "LITTLE_ENDIAN" or "BIG_ENDIAN", the names the text forms show.
constexpr std::string_view orderName(ByteOrder order) noexcept {
  return order == ByteOrder::LittleEndian ? "LITTLE_ENDIAN" : "BIG_ENDIAN";
}

inline std::uint16_t byteSwap(std::uint16_t v) noexcept { return __builtin_bswap16(v); }
inline std::uint32_t byteSwap(std::uint32_t v) noexcept { return __builtin_bswap32(v); }
inline std::uint64_t byteSwap(std::uint64_t v) noexcept { return __builtin_bswap64(v); }

// Stores the unsigned value at destination in the given order; one
// unaligned store, with a swap when the order is not the machine's.
template <typename Unsigned>
inline void putValue(Unsigned value, ByteOrder order, std::byte* destination) noexcept {
  if (order != nativeOrder()) value = byteSwap(value);
  std::memcpy(destination, &value, sizeof value);
}

template <typename Unsigned>
inline Unsigned getValue(ByteOrder order, const std::byte* source) noexcept {
  Unsigned value;
  std::memcpy(&value, source, sizeof value);
  return order != nativeOrder() ? byteSwap(value) : value;
}

}  // namespace vaxo::matlab::mat::util
