#pragma once
// A table in plain ASCII: a rule line of "+" and "-" above the header and
// after every row, "|" before every row and after every cell. The glyphs
// carry the configuration's border colour, as the box-drawn table's do.
// Every line ends with "\n".
//
//   +------+----+
//   |Name  |Id  |
//   +------+----+

#include "clique/components/abstract_table.hpp"

namespace vaxo::clique::components {

class AsciiTable final : public AbstractTable {
 public:
  explicit AsciiTable(configuration::TableConfiguration configuration);

  AsciiTable& row(const CellTexts& cells) override;
  AsciiTable& row(std::span<const std::string> cells) override;
  std::string get() override;

  bool equals(const AbstractTable& other) const override;
  std::int32_t hashCode() const override;
  std::string toString() const override;

 private:
  // The rule line, appended to the (empty) buffer; returns its content.
  std::string appendHeader(std::string& buffer) const;

  std::string edge_;
  std::string hLine_;
  std::string vLine_;
};

}  // namespace vaxo::clique::components
