#include "clique/components/box_draw_table.hpp"

#include "clique/internal/utils/hashing.hpp"
#include "clique/internal/utils/table_utils.hpp"

namespace vaxo::clique::components {
namespace {

using internal::utils::combineHash;
using internal::utils::hashText;
using internal::utils::TableUtils;

}  // namespace

BoxDrawTable::BoxDrawTable(configuration::TableConfiguration configuration)
    : BoxDrawTable(std::move(configuration), Glyphs{"┌", "┐", "└", "┘", "─", "│", "┬", "┴", "├", "┤", "┼"}) {}

BoxDrawTable::BoxDrawTable(configuration::TableConfiguration configuration, Glyphs glyphs)
    : AbstractTable(std::move(configuration)), glyphs_(std::move(glyphs)) {
  colorTableBorders();
}

RoundedBoxDrawTable::RoundedBoxDrawTable(configuration::TableConfiguration configuration)
    : BoxDrawTable(std::move(configuration), Glyphs{"╭", "╮", "╰", "╯", "─", "│", "┬", "┴", "├", "┤", "┼"}) {}

void BoxDrawTable::colorTableBorders() {
  std::string buffer;
  for (std::string* glyph : {&glyphs_.hLine, &glyphs_.topJoin, &glyphs_.bottomJoin, &glyphs_.cross, &glyphs_.vLine,
                             &glyphs_.leftJoin, &glyphs_.rightJoin, &glyphs_.topLeft, &glyphs_.topRight,
                             &glyphs_.bottomLeft, &glyphs_.bottomRight}) {
    *glyph = colorGlyph(buffer, *glyph);
  }
}

BoxDrawTable& BoxDrawTable::row(const CellTexts& cells) {
  AbstractTable::row(cells);
  return *this;
}

BoxDrawTable& BoxDrawTable::row(std::span<const std::string> cells) {
  AbstractTable::row(cells);
  return *this;
}

std::string BoxDrawTable::drawEdges(std::string& buffer, const std::string& left, const std::string& join,
                                    const std::string& right) const {
  buffer += left;
  const std::int32_t padding = tableConfiguration_.getPadding();
  for (std::size_t j = 0; j < columns_.size(); ++j) {
    TableUtils::appendRepeated(buffer, glyphs_.hLine, columnWidth(j) + padding);
    if (j + 1 < columns_.size()) buffer += join;
  }
  buffer += right;
  return buffer;
}

std::string BoxDrawTable::appendHeader(std::string& buffer) const {
  return drawEdges(buffer, glyphs_.topLeft, glyphs_.topJoin, glyphs_.topRight);
}

std::string BoxDrawTable::appendFooter(std::string& buffer) const {
  return drawEdges(buffer, glyphs_.bottomLeft, glyphs_.bottomJoin, glyphs_.bottomRight);
}

std::string BoxDrawTable::drawHeaderEnd(std::string& buffer) const {
  return drawEdges(buffer, glyphs_.leftJoin, glyphs_.cross, glyphs_.rightJoin);
}

std::string BoxDrawTable::get() {
  if (cachedRender_) return *cachedRender_;
  std::string buffer;
  const std::string top = appendHeader(buffer);
  clearStringBuilder(buffer);
  const std::string bottom = appendFooter(buffer);
  clearStringBuilder(buffer);
  const std::string separator = drawHeaderEnd(buffer);
  clearStringBuilder(buffer);

  const std::int32_t padding = tableConfiguration_.getPadding();
  std::string out = top + "\n";
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const internal::WidthAwareList& cells = *rows_[r];
    out += glyphs_.vLine;
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const internal::Cell& cell = cells.get(j);
      out += TableUtils::align(chooseColAlignment(j), buffer, columnWidth(j) - cell.getWidth() + padding,
                               cell.getStyledText(), glyphs_.vLine);
      clearStringBuilder(buffer);
    }
    out += '\n';
    if (r == 0) out += separator + "\n";
  }
  out += bottom;
  cachedRender_ = out;
  return out;
}

bool BoxDrawTable::equals(const AbstractTable& other) const {
  return AbstractTable::equals(other) && glyphs_ == static_cast<const BoxDrawTable&>(other).glyphs_;
}

std::int32_t BoxDrawTable::hashCode() const {
  std::int32_t result = combineHash(1, AbstractTable::hashCode());
  for (const std::string* glyph : {&glyphs_.topLeft, &glyphs_.topRight, &glyphs_.bottomLeft, &glyphs_.bottomRight,
                                   &glyphs_.hLine, &glyphs_.vLine, &glyphs_.topJoin, &glyphs_.bottomJoin,
                                   &glyphs_.leftJoin, &glyphs_.rightJoin, &glyphs_.cross}) {
    result = combineHash(result, hashText(*glyph));
  }
  return result;
}

std::string BoxDrawTable::toString() const {
  const Glyphs& g = glyphs_;
  return "BoxDrawTable[topLeft='" + g.topLeft + "', topRight='" + g.topRight + "', bottomLeft='" + g.bottomLeft +
         "', bottomRight='" + g.bottomRight + "', hLine='" + g.hLine + "', vLine='" + g.vLine + "', topJoin='" +
         g.topJoin + "', bottomJoin='" + g.bottomJoin + "', leftJoin='" + g.leftJoin + "', rightJoin='" +
         g.rightJoin + "', cross='" + g.cross + "', columns=" + listText(columns_) + ", rows=" + listText(rows_) +
         ", tableConfiguration=" + tableConfiguration_.toString() + "]";
}

}  // namespace vaxo::clique::components
