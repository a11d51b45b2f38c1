#include "clique/components/markdown_table.hpp"

#include <utility>

#include "clique/internal/utils/table_utils.hpp"

namespace vaxo::clique::components {

using internal::utils::TableUtils;

MarkdownTable::MarkdownTable(configuration::TableConfiguration configuration)
    : TwoGlyphTable(std::move(configuration), "MarkdownTable") {
  hLine_ = "-";
  vLine_ = "|";
}

MarkdownTable& MarkdownTable::row(const CellTexts& cells) {
  AbstractTable::row(cells);
  return *this;
}

MarkdownTable& MarkdownTable::row(std::span<const std::string> cells) {
  AbstractTable::row(cells);
  return *this;
}

std::string MarkdownTable::appendHeader(std::string& buffer) const {
  buffer += vLine_;
  const std::int32_t padding = tableConfiguration_.getPadding();
  for (std::size_t j = 0; j < columns_.size(); ++j) {
    TableUtils::appendRepeated(buffer, hLine_, columnWidth(j) + padding);
    buffer += vLine_;
  }
  return buffer;
}

std::string MarkdownTable::get() {
  if (cachedRender_) return *cachedRender_;
  std::string buffer;
  const std::int32_t padding = tableConfiguration_.getPadding();
  std::string out;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const internal::WidthAwareList& cells = *rows_[r];
    out += vLine_;
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const internal::Cell& cell = cells.get(j);
      out += TableUtils::align(chooseColAlignment(j), buffer, columnWidth(j) - cell.getWidth() + padding,
                               cell.getStyledText(), vLine_);
      clearStringBuilder(buffer);
    }
    out += '\n';
    if (r == 0) {
      out += appendHeader(buffer) + "\n";
      clearStringBuilder(buffer);
    }
  }
  cachedRender_ = out;
  return out;
}

}  // namespace vaxo::clique::components
