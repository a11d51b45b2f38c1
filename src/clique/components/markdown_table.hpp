#pragma once
// A table as a Markdown pipe table: "|" before every row and after every
// cell, a separator row of "-" runs under the header (no alignment markers:
// alignment only places the blanks inside the cells). The glyphs stay plain
// so that Markdown readers recognise the table; cell styling still reaches
// the output. Every line ends with "\n".
//
//   |Name  |Id  |
//   |------|----|
//   |abc   |7   |

#include "clique/components/two_glyph_table.hpp"

namespace vaxo::clique::components {

class MarkdownTable final : public TwoGlyphTable {
 public:
  explicit MarkdownTable(configuration::TableConfiguration configuration);

  MarkdownTable& row(const CellTexts& cells) override;
  MarkdownTable& row(std::span<const std::string> cells) override;
  std::string get() override;

 private:
  // The separator row, appended to the (empty) buffer.
  std::string appendHeader(std::string& buffer) const;
};

}  // namespace vaxo::clique::components
