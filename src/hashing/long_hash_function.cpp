#include "hashing/long_hash_function.hpp"

#include <fmt/format.h>

#include "hashing/city_hash.hpp"
#include "util/errors.hpp"

namespace vaxo::hashing {
namespace {

class CityHash_1_1 final : public LongHashFunction {
 public:
  using LongHashFunction::hashBytes;
  std::int64_t hashBytes(std::span<const std::byte> bytes) const noexcept override {
    return static_cast<std::int64_t>(cityHash64(bytes));
  }
};

const CityHash_1_1 kCity_1_1;

}  // namespace

std::int64_t LongHashFunction::hashBytes(std::span<const std::byte> array, std::int64_t offset,
                                         std::int64_t length) const {
  const auto size = static_cast<std::int64_t>(array.size());
  if (offset < 0 || length < 0 || offset > size || length > size - offset) {
    throw vaxo::util::IndexOutOfBoundsError(
        fmt::format("Range [{}, {} + {}) out of bounds for length {}", offset, offset, length, size));
  }
  return hashBytes(array.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
}

const LongHashFunction& LongHashFunction::city_1_1() noexcept { return kCity_1_1; }

}  // namespace vaxo::hashing
