#pragma once
// A table without a frame: cells separated by one blank, the header row
// underlined with "-" runs as wide as each column. The configured padding
// does not widen this style. The glyphs carry the configuration's border
// colour. Every line ends with "\n".
//
//   Name Id
//   ---- --
//   abc  7

#include "clique/components/two_glyph_table.hpp"

namespace vaxo::clique::components {

class CompactTable final : public TwoGlyphTable {
 public:
  explicit CompactTable(configuration::TableConfiguration configuration);

  CompactTable& row(const CellTexts& cells) override;
  CompactTable& row(std::span<const std::string> cells) override;
  std::string get() override;

 private:
  // The underline of the header row, appended to the (empty) buffer.
  std::string appendHeader(std::string& buffer) const;
};

}  // namespace vaxo::clique::components
