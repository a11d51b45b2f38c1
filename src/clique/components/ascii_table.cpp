/*
 * Draws a table as text with plus, minus and bar glyphs, placing a rule above the header and below
 * every row. The glyphs are coloured once at construction and reused by every rendering. The rule
 * and the cells both take their widths from the column lists plus the padding, which keeps the
 * borders in line.
 */
#include "clique/components/ascii_table.hpp"

#include "clique/internal/utils/hashing.hpp"
#include "clique/internal/utils/table_utils.hpp"

namespace vaxo::clique::components {

using internal::utils::combineHash;
using internal::utils::hashText;
using internal::utils::TableUtils;

AsciiTable::AsciiTable(configuration::TableConfiguration configuration) : AbstractTable(std::move(configuration)) {
  std::string buffer;
  edge_ = colorGlyph(buffer, "+");
  hLine_ = colorGlyph(buffer, "-");
  vLine_ = colorGlyph(buffer, "|");
}

// Narrows the return type so that a chain of calls keeps the concrete class.
AsciiTable& AsciiTable::row(const CellTexts& cells) {
  AbstractTable::row(cells);
  return *this;
}

AsciiTable& AsciiTable::row(std::span<const std::string> cells) {
  AbstractTable::row(cells);
  return *this;
}

// The buffer must come in empty, since all of it is returned as the rule. Widths 3 and 5 with
// padding 2 give +-----+-------+, and a table without headers gives a lone edge.
std::string AsciiTable::appendHeader(std::string& buffer) const {
  buffer += edge_;
  const std::int32_t padding = tableConfiguration_.getPadding();
  for (std::size_t j = 0; j < columns_.size(); ++j) {
    TableUtils::appendRepeated(buffer, hLine_, columnWidth(j) + padding);
    buffer += edge_;
  }
  return buffer;
}

std::string AsciiTable::get() {
  if (cachedRender_) return *cachedRender_;
  std::string buffer;
  const std::string rule = appendHeader(buffer);
  // The rule was copied out, so the buffer can now serve as scratch space for each cell.
  clearStringBuilder(buffer);
  const std::int32_t padding = tableConfiguration_.getPadding();
  std::string out = rule + "\n";
  for (const auto& cells : rows_) {
    out += vLine_;
    for (std::size_t j = 0; j < cells->size(); ++j) {
      const internal::Cell& cell = cells->get(j);
      // Cell width plus this pad equals the rule's segment: a cell of 2 in a column of 5 with
      // padding 2 gets 5 blanks, 7 in all.
      out += TableUtils::align(chooseColAlignment(j), buffer, columnWidth(j) - cell.getWidth() + padding,
                               cell.getStyledText(), vLine_);
      clearStringBuilder(buffer);
    }
    out += "\n" + rule + "\n";
  }
  cachedRender_ = out;
  return out;
}

bool AsciiTable::equals(const AbstractTable& other) const {
  if (!AbstractTable::equals(other)) return false;
  // The cast holds because the base comparison has already matched the dynamic classes.
  const auto& o = static_cast<const AsciiTable&>(other);
  return edge_ == o.edge_ && hLine_ == o.hLine_ && vLine_ == o.vLine_;
}

// Covers the same glyphs as equals, so equal tables hash alike.
std::int32_t AsciiTable::hashCode() const {
  std::int32_t result = combineHash(1, AbstractTable::hashCode());
  result = combineHash(result, hashText(edge_));
  result = combineHash(result, hashText(hLine_));
  return combineHash(result, hashText(vLine_));
}

std::string AsciiTable::toString() const {
  return "AsciiTable[tableConfiguration=" + tableConfiguration_.toString() + ", vLine='" + vLine_ + "', hLine='" +
         hLine_ + "', edge='" + edge_ + "', rows=" + listText(rows_) + ", columns=" + listText(columns_) + "]";
}

}  // namespace vaxo::clique::components
