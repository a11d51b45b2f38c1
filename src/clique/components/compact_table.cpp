#include "clique/components/compact_table.hpp"

#include <utility>

#include "clique/internal/utils/table_utils.hpp"

namespace vaxo::clique::components {

using internal::utils::TableUtils;

CompactTable::CompactTable(configuration::TableConfiguration configuration)
    : TwoGlyphTable(std::move(configuration), "CompactTable") {
  std::string buffer;
  hLine_ = colorGlyph(buffer, "-");
  vLine_ = colorGlyph(buffer, " ");
}

CompactTable& CompactTable::row(const CellTexts& cells) {
  AbstractTable::row(cells);
  return *this;
}

CompactTable& CompactTable::row(std::span<const std::string> cells) {
  AbstractTable::row(cells);
  return *this;
}

std::string CompactTable::appendHeader(std::string& buffer) const {
  for (std::size_t j = 0; j < columns_.size(); ++j) {
    if (j > 0) buffer += vLine_;
    TableUtils::appendRepeated(buffer, hLine_, columnWidth(j));
  }
  return buffer;
}

std::string CompactTable::get() {
  if (cachedRender_) return *cachedRender_;
  std::string buffer;
  std::string out;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const internal::WidthAwareList& cells = *rows_[r];
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const internal::Cell& cell = cells.get(j);
      out += TableUtils::align(chooseColAlignment(j), buffer, columnWidth(j) - cell.getWidth(),
                               cell.getStyledText(), "");
      clearStringBuilder(buffer);
      if (j + 1 < cells.size()) out += vLine_;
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
