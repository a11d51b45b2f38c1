#pragma once
// The glue between the system and the machine's memory and processor: the
// platform version, the spin-wait hint, raw loads and stores at native
// addresses, the address of a direct buffer and the immediate release of
// its memory. On this platform raw memory access is a fact of the build:
// native code may always load and store at an address and knows where a
// buffer's bytes are, so none of these asks anything at run time or keeps
// state, and each may run on any thread.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "glue/byte_buffer.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vaxo::glue {

class PlatformVersion {
 public:
  // The platform generation this build stands for.
  static constexpr std::int32_t kMajorVersion = 25;
  static constexpr bool VERSION_9_OR_LATER = kMajorVersion >= 9;

  static constexpr std::int32_t getMajorVersion0() noexcept { return kMajorVersion; }
};

class Thread9 {
 public:
  // Tells the processor that the caller is busy-waiting; no other effect.
  static void onSpinWait() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield" ::: "memory");
#endif
  }
};

// Raw access at absolute native addresses, in the machine's byte order and
// without alignment requirements. The caller guarantees that the bytes are
// live memory it may touch: nothing is checked.
class UnsafeAccess {
 public:
  static constexpr bool isAvailable() noexcept { return true; }

  template <typename T>
  static T get(std::int64_t address) noexcept {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, at(address), sizeof(T));
    return value;
  }

  template <typename T>
  static void put(std::int64_t address, T value) noexcept {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(at(address), &value, sizeof(T));
  }

  static void copyMemory(std::int64_t from, std::int64_t to, std::int64_t bytes) noexcept {
    if (bytes > 0) std::memmove(at(to), at(from), static_cast<std::size_t>(bytes));
  }

 private:
  static void* at(std::int64_t address) noexcept {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(address));
  }
};

class DirectBuffer6 {
 public:
  // The native address of the buffer's byte 0, whatever its position; 0 for
  // an empty mapping and for an owning buffer whose memory was released.
  // IllegalArgumentError "buffer is not a direct buffer: " + the buffer's
  // description for a heap buffer.
  static std::int64_t getAddress(const ByteBuffer& buffer);
};

class Unsafe9 {
 public:
  // Releases the memory of the buffer's owner now (NativeMemory::close): a
  // mapping ends, a block is freed; a second call does nothing. Refused with
  // IllegalArgumentError "Not a direct buffer" for a heap buffer, then
  // "duplicate or slice" for a buffer that only views another's memory; the
  // error of a failed release passes through.
  static void invokeCleaner(ByteBuffer& buffer);
};

}  // namespace vaxo::glue
