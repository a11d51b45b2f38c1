/*
 * Writes bytes as hexadecimal digits, counting them to know where a separator falls.
 */
#include "util/hex_encoding.hpp"

namespace vaxo::util {

constinit const HexEncoding HexEncoding::COLON_SEPARATED{":", 2};

std::string HexEncoding::encode(std::span<const std::byte> bytes) const {
  static constexpr std::string_view kDigits = "0123456789ABCDEF";
  const std::size_t digits = bytes.size() * 2;
  const auto group = static_cast<std::size_t>(groupSize_);
  std::string out;
  // Reserves the exact length: 12 digits in pairs need 11 / 2 = 5 separators. Zero digits are
  // handled apart because 0 - 1 would wrap around.
  out.reserve(digits + (digits == 0 ? 0 : (digits - 1) / group) * separator_.size());
  std::size_t written = 0;
  const auto put = [&](unsigned nibble) {
    out.push_back(kDigits[nibble]);
    ++written;
    if (written % group == 0 && written != digits) out.append(separator_);
  };
  for (const std::byte b : bytes) {
    const auto value = std::to_integer<unsigned>(b);
    put(value >> 4);
    put(value & 0xFU);
  }
  return out;
}

}  // namespace vaxo::util
