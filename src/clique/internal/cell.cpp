#include "clique/internal/cell.hpp"

namespace vaxo::clique::internal {

std::string Cell::toString() const {
  return "Cell[styledText='" + styledText_ + "', text='" + text_ + "', width=" + std::to_string(width_) + "]";
}

}  // namespace vaxo::clique::internal
