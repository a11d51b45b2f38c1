#pragma once
// How the message runtime touches memory, settled when the program is built.
//
// Every region the runtime reads or writes (a byte array, a mapped file, a
// socket buffer) is a std::span, and every fixed-width access goes through
// std::memcpy of the value's width, which the compiler turns into one load or
// store where the processor allows unaligned access (x86-64, AArch64) and
// into byte moves elsewhere. Both give the same little-endian bytes, so
// there is nothing left to decide at run time: the process properties
// wirelet.disable_unsafe_access and wirelet.disable_unaligned_access are
// accepted and have no effect.

#include <bit>

namespace vaxo::wirelet {

class UnsafeAccess {
 public:
  // Raw access to spans is always available; readers and writers over any
  // region can always be built.
  static constexpr bool isAvailable() noexcept { return true; }

  static constexpr bool IS_LITTLE_ENDIAN = std::endian::native == std::endian::little;
  // Wide accesses at any address: memcpy of the width is always allowed.
  static constexpr bool ALLOW_UNALIGNED_ACCESS = true;
  // Runs of fixed-width values move with one memcpy.
  static constexpr bool ENABLE_COPY_MEMORY = true;

  static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
                "mixed-endian hosts are not supported");
};

}  // namespace vaxo::wirelet
