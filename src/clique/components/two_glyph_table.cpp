#include "clique/components/two_glyph_table.hpp"

#include <utility>

#include "clique/internal/utils/hashing.hpp"

namespace vaxo::clique::components {

using internal::utils::combineHash;
using internal::utils::hashText;

TwoGlyphTable::TwoGlyphTable(configuration::TableConfiguration configuration, std::string_view className)
    : AbstractTable(std::move(configuration)), className_(className) {}

bool TwoGlyphTable::equals(const AbstractTable& other) const {
  // The base compares the classes first, so other is of this style.
  if (!AbstractTable::equals(other)) return false;
  const auto& o = static_cast<const TwoGlyphTable&>(other);
  return hLine_ == o.hLine_ && vLine_ == o.vLine_;
}

std::int32_t TwoGlyphTable::hashCode() const {
  std::int32_t result = combineHash(1, AbstractTable::hashCode());
  result = combineHash(result, hashText(hLine_));
  return combineHash(result, hashText(vLine_));
}

std::string TwoGlyphTable::toString() const {
  return std::string(className_) + "[hLine='" + hLine_ + "', vLine='" + vLine_ + "', columns=" + listText(columns_) +
         ", rows=" + listText(rows_) + ", tableConfiguration=" + tableConfiguration_.toString() + "]";
}

}  // namespace vaxo::clique::components
