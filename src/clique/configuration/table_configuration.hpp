#pragma once
// The look of a text table: blanks added to every column beyond its widest
// cell, the default and per-column alignment, the markup parser of cell
// texts, the text shown for a missing cell, and the style codes put in front
// of every border glyph. Immutable; made with the builder; the accessors of
// the map and the array hand out copies. Shared freely between tables.
//
//   auto config = TableConfiguration::builder()
//                     .padding(2).alignment(CellAlign::LEFT).nullReplacement("N/A")
//                     .borderColor({style::ColorCode::BRIGHT_BLACK, style::StyleCode::DIM})
//                     .build();
//
// Fields the builder is not given: padding 1, LEFT, the default parser,
// "N/A", no per-column alignment, no border colour.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "clique/configuration/cell_align.hpp"
#include "clique/parser/markup_parser.hpp"
#include "clique/spi/ansi_code.hpp"

namespace vaxo::clique::configuration {

class TableConfiguration {
 public:
  class TableConfigurationBuilder;

  static TableConfigurationBuilder builder();

  std::int32_t getPadding() const { return padding_; }
  CellAlign getAlignment() const { return alignment_; }
  const parser::MarkupParser& getParser() const { return parser_; }
  const std::string& getNullReplacement() const { return nullReplacement_; }
  // Copies: changing them leaves the configuration as it was.
  std::map<std::int32_t, CellAlign> getColumnAlignment() const { return columnAlignment_; }
  std::vector<spi::AnsiCode> getBorderColor() const { return borderColor_; }

  friend bool operator==(const TableConfiguration&, const TableConfiguration&) = default;
  std::int32_t hashCode() const;
  // "TableConfiguration[padding=2, alignment=LEFT, parser=MarkupParser[...],
  //  nullReplacement='N/A', columnAlignment={1=RIGHT}, borderColor=[<seq>, <seq>]]"
  std::string toString() const;

 private:
  TableConfiguration() = default;

  std::int32_t padding_ = 1;
  CellAlign alignment_ = CellAlign::LEFT;
  parser::MarkupParser parser_;
  std::string nullReplacement_ = "N/A";
  std::map<std::int32_t, CellAlign> columnAlignment_;
  std::vector<spi::AnsiCode> borderColor_;
};

class TableConfiguration::TableConfigurationBuilder {
 public:
  TableConfigurationBuilder& padding(std::int32_t padding);
  TableConfigurationBuilder& alignment(CellAlign alignment);
  TableConfigurationBuilder& parser(parser::MarkupParser parser);
  TableConfigurationBuilder& nullReplacement(std::string replacement);
  TableConfigurationBuilder& columnAlignment(std::map<std::int32_t, CellAlign> columnAlignment);
  TableConfigurationBuilder& borderColor(std::vector<spi::AnsiCode> codes);
  TableConfiguration build() const { return configuration_; }

 private:
  TableConfiguration configuration_;
};

}  // namespace vaxo::clique::configuration
