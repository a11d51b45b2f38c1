#pragma once
// Laying one cell out inside its column: the text with count blanks placed
// as the alignment says, then the suffix (the style's vertical border).
// Appends to the caller's buffer and returns its whole content; the caller
// empties the buffer between cells. A negative count fails with
// IllegalArgumentError "count is negative: <count>" and appends nothing.

#include <cstdint>
#include <string>
#include <string_view>

#include "clique/configuration/cell_align.hpp"

namespace vaxo::clique::internal::utils {

class TableUtils {
 public:
  TableUtils() = delete;

  static std::string align(configuration::CellAlign align, std::string& buffer, std::int32_t count,
                           std::string_view text, std::string_view suffix);

  // count copies of text; "count is negative: <count>" below 0.
  static void appendRepeated(std::string& buffer, std::string_view text, std::int32_t count);
};

}  // namespace vaxo::clique::internal::utils
