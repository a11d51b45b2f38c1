#pragma once
// What every plain record shares: the comparison, hash and text of its
// field kinds. A hash is h * 59 + c over the fields from h = 1 in wrapping
// 32-bit arithmetic; c folds a 64-bit pattern to its upper half XOR its
// lower half, takes 79 or 97 for a flag, and for a text the polynomial 31
// hash of its UTF-16 code units. A real compares and hashes by its bits
// with every NaN as 7FF8000000000000. A payload array compares and hashes
// by identity. Stateless; any thread.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages/feedback.hpp"
#include "util/ip_address.hpp"
#include "util/mac_address.hpp"
#include "util/unique_identifier.hpp"

namespace vaxo::core::messages::simple::support {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr std::int64_t kBroadcastMac = 0xFFFFFFFFFFFFLL;

inline std::uint64_t realBits(double value) noexcept {
  return std::isnan(value) ? 0x7FF8000000000000ULL : std::bit_cast<std::uint64_t>(value);
}
inline bool sameReal(double a, double b) noexcept { return realBits(a) == realBits(b); }

inline std::int32_t fold(std::uint64_t bits) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits ^ (bits >> 32)));
}
inline std::int32_t hashReal(double value) noexcept { return fold(realBits(value)); }
inline std::int32_t hashLong(std::int64_t value) noexcept { return fold(static_cast<std::uint64_t>(value)); }
inline std::int32_t hashFlag(bool value) noexcept { return value ? 79 : 97; }
inline std::int32_t hashIpv4(const vaxo::util::IpAddress& address) noexcept {
  return static_cast<std::int32_t>(address.toV4());
}

std::int32_t hashText(std::string_view text) noexcept;
std::int32_t hashIds(const std::vector<vaxo::util::UniqueIdentifier>& ids) noexcept;
std::int32_t hashByteArrays(const std::vector<ByteArray>& arrays) noexcept;

void appendReal(std::string& out, double value);
// "/" and the dotted address: the address carries no host name.
void appendIpv4(std::string& out, const vaxo::util::IpAddress& address);
// "[", the identifiers' texts joined by ", ", "]".
void appendIds(std::string& out, const std::vector<vaxo::util::UniqueIdentifier>& ids);
// "[", one identity token per array ("byte[]@" and a number), "]"; never the bytes.
void appendByteArrays(std::string& out, const std::vector<ByteArray>& arrays);

}  // namespace vaxo::core::messages::simple::support
