#pragma once
// The base of the table styles drawn with two glyphs only, a horizontal run
// and a vertical separator (CompactTable, MarkdownTable): the glyphs take
// part in equality, hash and text form, after what every table compares.
// The style sets both glyphs in its constructor and draws its own rows.

#include <cstdint>
#include <string>
#include <string_view>

#include "clique/components/abstract_table.hpp"

namespace vaxo::clique::components {

class TwoGlyphTable : public AbstractTable {
 public:
  bool equals(const AbstractTable& other) const override;
  std::int32_t hashCode() const override;
  // "<className>[hLine='...', vLine='...', columns=[...], rows=[...], tableConfiguration=...]"
  std::string toString() const override;

 protected:
  // className is a literal of the style: it names the style in toString.
  TwoGlyphTable(configuration::TableConfiguration configuration, std::string_view className);

  std::string hLine_;
  std::string vLine_;

 private:
  std::string_view className_;  // the style's class name, for toString
};

}  // namespace vaxo::clique::components
