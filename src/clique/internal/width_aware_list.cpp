/*
 * Prints a list's address in hexadecimal, so two lists alive together print differently.
 */
#include "clique/internal/width_aware_list.hpp"

#include <fmt/format.h>

namespace vaxo::clique::internal {

std::string WidthAwareList::toString() const {
  return fmt::format("WidthAwareList@{:x}", reinterpret_cast<std::uintptr_t>(this));
}

}  // namespace vaxo::clique::internal
