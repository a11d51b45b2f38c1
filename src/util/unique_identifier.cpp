#include "util/unique_identifier.hpp"

namespace vaxo::util {

std::string UniqueIdentifier::toString() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  char buffer[16];
  std::size_t start = sizeof buffer;
  auto bits = static_cast<std::uint64_t>(value_);
  do {
    buffer[--start] = kDigits[bits & 0xFU];
    bits >>= 4;
  } while (bits != 0);
  return std::string(buffer + start, sizeof buffer - start);
}

}  // namespace vaxo::util
