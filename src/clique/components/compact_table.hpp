#pragma once
// A table without a frame: cells separated by one blank, the header row
// underlined with "-" runs as wide as each column. The configured padding
// does not widen this style. The glyphs carry the configuration's border
// colour. Every line ends with "\n".
//
//   Name Id
//   ---- --
//   abc  7

#include "clique/components/abstract_table.hpp"

namespace vaxo::clique::components {

class CompactTable final : public AbstractTable {
 public:
  explicit CompactTable(configuration::TableConfiguration configuration);

  CompactTable& row(const CellTexts& cells) override;
  CompactTable& row(std::span<const std::string> cells) override;
  std::string get() override;

  bool equals(const AbstractTable& other) const override;
  std::int32_t hashCode() const override;
  std::string toString() const override;

 private:
  // The underline of the header row, appended to the (empty) buffer.
  std::string appendHeader(std::string& buffer) const;

  std::string hLine_;
  std::string vLine_;
};

}  // namespace vaxo::clique::components
