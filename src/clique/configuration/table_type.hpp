#pragma once
// The table styles a table can be drawn in (see internal::TableFactory).

#include <cstdint>
#include <string_view>

namespace vaxo::clique::configuration {

enum class TableType : std::uint8_t {
  ASCII,             // AsciiTable
  COMPACT,           // CompactTable
  BOX_DRAW,          // BoxDrawTable, what the commands print
  ROUNDED_BOX_DRAW,  // RoundedBoxDrawTable
  MARKDOWN,          // MarkdownTable
};

constexpr std::string_view name(TableType type) {
  switch (type) {
    case TableType::ASCII:
      return "ASCII";
    case TableType::COMPACT:
      return "COMPACT";
    case TableType::BOX_DRAW:
      return "BOX_DRAW";
    case TableType::ROUNDED_BOX_DRAW:
      return "ROUNDED_BOX_DRAW";
    case TableType::MARKDOWN:
      break;
  }
  return "MARKDOWN";
}

}  // namespace vaxo::clique::configuration
