#pragma once
// Little-endian fixed-width numbers in byte memory: the one place where the
// message runtime turns 16/32/64-bit integers, floats and doubles into bytes
// and back, one value at a time or as runs.
//
// Two families:
//  - readUnsafe*/writeUnsafe* take a raw pointer and test nothing; the caller
//    (the sink and source) has tested its limit before the call;
//  - read*/write* take a span and an index and throw IndexOutOfBoundsError
//    (without message) before touching any byte when the value does not fit.
//
// Single float and double writes store every NaN as the canonical quiet NaN
// (7FC00000, 7FF8000000000000); reads and the run copies keep bit patterns
// unchanged. Stateless; any thread may call any member.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "util/errors.hpp"
#include "wirelet/unsafe_access.hpp"

namespace vaxo::wirelet {

class ByteUtil {
 public:
  static constexpr std::uint32_t kCanonicalFloatNaN = 0x7FC00000u;
  static constexpr std::uint64_t kCanonicalDoubleNaN = 0x7FF8000000000000ull;

  // The IEEE-754 pattern with every NaN replaced by the canonical one.
  static std::uint32_t canonicalBits(float value) noexcept {
    return value != value ? kCanonicalFloatNaN : std::bit_cast<std::uint32_t>(value);
  }
  static std::uint64_t canonicalBits(double value) noexcept {
    return value != value ? kCanonicalDoubleNaN : std::bit_cast<std::uint64_t>(value);
  }

  // ---- raw pointer, unchecked ----
  static std::int16_t readUnsafeLittleEndian16(const std::byte* p) noexcept {
    return static_cast<std::int16_t>(load<std::uint16_t>(p));
  }
  static std::int32_t readUnsafeLittleEndian32(const std::byte* p) noexcept {
    return static_cast<std::int32_t>(load<std::uint32_t>(p));
  }
  static std::int64_t readUnsafeLittleEndian64(const std::byte* p) noexcept {
    return static_cast<std::int64_t>(load<std::uint64_t>(p));
  }
  static float readUnsafeFloat(const std::byte* p) noexcept { return std::bit_cast<float>(load<std::uint32_t>(p)); }
  static double readUnsafeDouble(const std::byte* p) noexcept { return std::bit_cast<double>(load<std::uint64_t>(p)); }

  static void writeUnsafeLittleEndian16(std::byte* p, std::uint16_t value) noexcept { store(p, value); }
  static void writeUnsafeLittleEndian32(std::byte* p, std::uint32_t value) noexcept { store(p, value); }
  static void writeUnsafeLittleEndian64(std::byte* p, std::uint64_t value) noexcept { store(p, value); }
  static void writeUnsafeFloat(std::byte* p, float value) noexcept { store(p, canonicalBits(value)); }
  static void writeUnsafeDouble(std::byte* p, double value) noexcept { store(p, canonicalBits(value)); }

  // Runs: value i at p + i * width. Bit patterns, NaN payloads included, move unchanged.
  static void readUnsafeLittleEndian32s(const std::byte* p, std::int32_t* values, std::size_t count) noexcept {
    readRun(p, values, count);
  }
  static void readUnsafeLittleEndian64s(const std::byte* p, std::int64_t* values, std::size_t count) noexcept {
    readRun(p, values, count);
  }
  static void readUnsafeFloats(const std::byte* p, float* values, std::size_t count) noexcept {
    readRun(p, values, count);
  }
  static void writeUnsafeLittleEndian32s(std::byte* p, const std::int32_t* values, std::size_t count) noexcept {
    writeRun(p, values, count);
  }
  static void writeUnsafeLittleEndian64s(std::byte* p, const std::int64_t* values, std::size_t count) noexcept {
    writeRun(p, values, count);
  }
  static void writeUnsafeFloats(std::byte* p, const float* values, std::size_t count) noexcept {
    writeRun(p, values, count);
  }
  static void readUnsafeBytes(const std::byte* p, void* values, std::size_t count) noexcept {
    if (count != 0) std::memcpy(values, p, count);
  }
  static void writeUnsafeBytes(std::byte* p, const void* values, std::size_t count) noexcept {
    if (count != 0) std::memcpy(p, values, count);
  }
  // Copies count bytes between regions that do not overlap. Up to 32 bytes
  // (most strings of the protocol: names, labels, short blobs) move as two
  // overlapping words of the largest width that fits, inline; longer runs go
  // to memcpy. Reads and writes only [from, from + count) and [to, to + count).
  static void copyUnsafeBytes(std::byte* to, const std::byte* from, std::size_t count) noexcept {
    if (count > 32) {
      std::memcpy(to, from, count);
    } else if (count >= 16) {
      copyOverlapping<16>(to, from, count);
    } else if (count >= 8) {
      copyOverlapping<8>(to, from, count);
    } else if (count >= 4) {
      copyOverlapping<4>(to, from, count);
    } else if (count != 0) {
      // 1 to 3 bytes: the first, the middle and the last (some the same byte).
      const std::byte first = from[0], middle = from[count / 2], last = from[count - 1];
      to[0] = first;
      to[count / 2] = middle;
      to[count - 1] = last;
    }
  }

  // ---- span and index, bounds-tested ----
  static std::int16_t readLittleEndian16(std::span<const std::byte> buffer, std::size_t offset) {
    return readUnsafeLittleEndian16(at(buffer, offset, 2));
  }
  static std::int32_t readLittleEndian32(std::span<const std::byte> buffer, std::size_t offset) {
    return readUnsafeLittleEndian32(at(buffer, offset, 4));
  }
  static std::int64_t readLittleEndian64(std::span<const std::byte> buffer, std::size_t offset) {
    return readUnsafeLittleEndian64(at(buffer, offset, 8));
  }
  static float readFloat(std::span<const std::byte> buffer, std::size_t offset) {
    return readUnsafeFloat(at(buffer, offset, 4));
  }
  static double readDouble(std::span<const std::byte> buffer, std::size_t offset) {
    return readUnsafeDouble(at(buffer, offset, 8));
  }
  static void writeLittleEndian16(std::span<std::byte> buffer, std::size_t offset, std::uint16_t value) {
    writeUnsafeLittleEndian16(at(buffer, offset, 2), value);
  }
  static void writeLittleEndian32(std::span<std::byte> buffer, std::size_t offset, std::uint32_t value) {
    writeUnsafeLittleEndian32(at(buffer, offset, 4), value);
  }
  static void writeLittleEndian64(std::span<std::byte> buffer, std::size_t offset, std::uint64_t value) {
    writeUnsafeLittleEndian64(at(buffer, offset, 8), value);
  }
  static void writeFloat(std::span<std::byte> buffer, std::size_t offset, float value) {
    writeUnsafeFloat(at(buffer, offset, 4), value);
  }
  static void writeDouble(std::span<std::byte> buffer, std::size_t offset, double value) {
    writeUnsafeDouble(at(buffer, offset, 8), value);
  }

 private:
  template <typename U>
  static U load(const std::byte* p) noexcept {
    U value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (!UnsafeAccess::IS_LITTLE_ENDIAN) value = reverse(value);
    return value;
  }
  template <typename U>
  static void store(std::byte* p, U value) noexcept {
    if constexpr (!UnsafeAccess::IS_LITTLE_ENDIAN) value = reverse(value);
    std::memcpy(p, &value, sizeof value);
  }
  template <typename U>
  static U reverse(U value) noexcept {
    if constexpr (sizeof(U) == 2) return static_cast<U>(__builtin_bswap16(value));
    if constexpr (sizeof(U) == 4) return static_cast<U>(__builtin_bswap32(value));
    if constexpr (sizeof(U) == 8) return static_cast<U>(__builtin_bswap64(value));
  }
  template <typename T>
  static void readRun(const std::byte* p, T* values, std::size_t count) noexcept {
    if (count == 0) return;
    if constexpr (UnsafeAccess::IS_LITTLE_ENDIAN) {
      std::memcpy(values, p, count * sizeof(T));
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        using U = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        values[i] = std::bit_cast<T>(load<U>(p + i * sizeof(T)));
      }
    }
  }
  template <typename T>
  static void writeRun(std::byte* p, const T* values, std::size_t count) noexcept {
    if (count == 0) return;
    if constexpr (UnsafeAccess::IS_LITTLE_ENDIAN) {
      std::memcpy(p, values, count * sizeof(T));
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        using U = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        store(p + i * sizeof(T), std::bit_cast<U>(values[i]));
      }
    }
  }
  // The first and the last W bytes of a run of W to 2W bytes, both loaded before either is stored.
  template <std::size_t W>
  static void copyOverlapping(std::byte* to, const std::byte* from, std::size_t count) noexcept {
    unsigned char head[W];
    unsigned char tail[W];
    std::memcpy(head, from, W);
    std::memcpy(tail, from + count - W, W);
    std::memcpy(to, head, W);
    std::memcpy(to + count - W, tail, W);
  }
  template <typename B>
  static B* at(std::span<B> buffer, std::size_t offset, std::size_t width) {
    if (offset > buffer.size() || buffer.size() - offset < width) throw vaxo::util::IndexOutOfBoundsError("");
    return buffer.data() + offset;
  }
};

}  // namespace vaxo::wirelet
