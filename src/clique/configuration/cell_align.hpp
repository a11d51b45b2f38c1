#pragma once
// Where a cell's blanks go inside its column.

#include <cstdint>
#include <string_view>

namespace vaxo::clique::configuration {

enum class CellAlign : std::uint8_t {
  RIGHT,   // blanks, then the text
  LEFT,    // the text, then the blanks
  CENTER,  // half the blanks (rounded down), the text, the other half
};

constexpr std::string_view name(CellAlign align) {
  switch (align) {
    case CellAlign::RIGHT:
      return "RIGHT";
    case CellAlign::LEFT:
      return "LEFT";
    case CellAlign::CENTER:
      break;
  }
  return "CENTER";
}

}  // namespace vaxo::clique::configuration
