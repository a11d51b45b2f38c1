/*
 * Forwards to the inline store32 and store64, so the same kReach32 and kReach64 room is needed.
 */
#include "wirelet/varint_store.hpp"

namespace vaxo::wirelet {

std::byte* VarintStore::storeLong32(std::byte* p, std::uint32_t value) noexcept { return store32(p, value); }

std::byte* VarintStore::storeLong64(std::byte* p, std::uint64_t value) noexcept { return store64(p, value); }

}  // namespace vaxo::wirelet
