#include "hashing/city_hash.hpp"

#include <bit>
#include <cstring>
#include <utility>

// Invariant: every fetch lies inside [data, data + length); the branches are
// chosen so that the smallest length reaching a fetch covers its offset.

namespace vaxo::hashing {
namespace {

using u64 = std::uint64_t;
using u32 = std::uint32_t;

constexpr u64 k0 = 0xc3a5c85c97cb3127ULL;
constexpr u64 k1 = 0xb492b66fbe98f273ULL;
constexpr u64 k2 = 0x9ae16a3b2f90404fULL;
constexpr u64 kMul = 0x9ddfea08eb382d69ULL;

inline u64 fetch64(const std::byte* p) noexcept {
  u64 v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline u32 fetch32(const std::byte* p) noexcept {
  u32 v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline u64 rotate(u64 v, int shift) noexcept { return std::rotr(v, shift); }
inline u64 shiftMix(u64 v) noexcept { return v ^ (v >> 47); }

inline u64 hashLen16(u64 u, u64 v, u64 mul) noexcept {
  u64 a = (u ^ v) * mul;
  a ^= a >> 47;
  u64 b = (v ^ a) * mul;
  b ^= b >> 47;
  return b * mul;
}

inline u64 hashLen16(u64 u, u64 v) noexcept { return hashLen16(u, v, kMul); }

u64 hashLen0to16(const std::byte* s, std::size_t len) noexcept {
  if (len >= 8) {
    const u64 mul = k2 + len * 2;
    const u64 a = fetch64(s) + k2;
    const u64 b = fetch64(s + len - 8);
    const u64 c = rotate(b, 37) * mul + a;
    const u64 d = (rotate(a, 25) + b) * mul;
    return hashLen16(c, d, mul);
  }
  if (len >= 4) {
    const u64 mul = k2 + len * 2;
    const u64 a = fetch32(s);
    return hashLen16(len + (a << 3), fetch32(s + len - 4), mul);
  }
  if (len > 0) {
    const auto a = static_cast<u32>(std::to_integer<std::uint8_t>(s[0]));
    const auto b = static_cast<u32>(std::to_integer<std::uint8_t>(s[len >> 1]));
    const auto c = static_cast<u32>(std::to_integer<std::uint8_t>(s[len - 1]));
    const u32 y = a + (b << 8);
    const u32 z = static_cast<u32>(len) + (c << 2);
    return shiftMix(u64{y} * k2 ^ u64{z} * k0) * k2;
  }
  return k2;
}

u64 hashLen17to32(const std::byte* s, std::size_t len) noexcept {
  const u64 mul = k2 + len * 2;
  const u64 a = fetch64(s) * k1;
  const u64 b = fetch64(s + 8);
  const u64 c = fetch64(s + len - 8) * mul;
  const u64 d = fetch64(s + len - 16) * k2;
  return hashLen16(rotate(a + b, 43) + rotate(c, 30) + d, a + rotate(b + k2, 18) + c, mul);
}

u64 hashLen33to64(const std::byte* s, std::size_t len) noexcept {
  const u64 mul = k2 + len * 2;
  u64 a = fetch64(s) * k2;
  u64 b = fetch64(s + 8);
  const u64 c = fetch64(s + len - 24);
  const u64 d = fetch64(s + len - 32);
  const u64 e = fetch64(s + 16) * k2;
  const u64 f = fetch64(s + 24) * 9;
  const u64 g = fetch64(s + len - 8);
  const u64 h = fetch64(s + len - 16) * mul;
  const u64 u = rotate(a + g, 43) + (rotate(b, 30) + c) * 9;
  const u64 v = ((a + g) ^ d) + f + 1;
  const u64 w = __builtin_bswap64((u + v) * mul) + h;
  const u64 x = rotate(e + f, 42) + c;
  const u64 y = (__builtin_bswap64((v + w) * mul) + g) * mul;
  const u64 z = e + f + c;
  a = __builtin_bswap64((x + z) * mul + y) + b;
  b = shiftMix((z + a) * mul + d + h) * mul;
  return b + x;
}

// The 32 bytes at s mixed into the seeds a and b.
inline std::pair<u64, u64> weakHashLen32WithSeeds(const std::byte* s, u64 a, u64 b) noexcept {
  const u64 w = fetch64(s);
  const u64 x = fetch64(s + 8);
  const u64 y = fetch64(s + 16);
  const u64 z = fetch64(s + 24);
  a += w;
  b = rotate(b + a + z, 21);
  const u64 c = a;
  a += x;
  a += y;
  b += rotate(a, 44);
  return {a + z, b + c};
}

}  // namespace

std::uint64_t cityHash64(std::span<const std::byte> bytes) noexcept {
  const std::byte* s = bytes.data();
  std::size_t len = bytes.size();
  if (len <= 16) return hashLen0to16(s, len);
  if (len <= 32) return hashLen17to32(s, len);
  if (len <= 64) return hashLen33to64(s, len);

  // Beyond 64 bytes the tail is hashed first; the loop then keeps 56 bytes
  // of state (v, w, x, y, z) over the 64-byte blocks from the start.
  u64 x = fetch64(s + len - 40);
  u64 y = fetch64(s + len - 16) + fetch64(s + len - 56);
  u64 z = hashLen16(fetch64(s + len - 48) + len, fetch64(s + len - 24));
  auto v = weakHashLen32WithSeeds(s + len - 64, len, z);
  auto w = weakHashLen32WithSeeds(s + len - 32, y + k1, x);
  x = x * k1 + fetch64(s);

  len = (len - 1) & ~std::size_t{63};
  do {
    x = rotate(x + y + v.first + fetch64(s + 8), 37) * k1;
    y = rotate(y + v.second + fetch64(s + 48), 42) * k1;
    x ^= w.second;
    y += v.first + fetch64(s + 40);
    z = rotate(z + w.first, 33) * k1;
    v = weakHashLen32WithSeeds(s, v.second * k1, x + w.first);
    w = weakHashLen32WithSeeds(s + 32, z + w.second, y + fetch64(s + 16));
    std::swap(z, x);
    s += 64;
    len -= 64;
  } while (len != 0);
  return hashLen16(hashLen16(v.first, w.first) + shiftMix(y) * k1 + z, hashLen16(v.second, w.second) + x);
}

}  // namespace vaxo::hashing
