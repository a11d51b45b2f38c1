#pragma once
// The table the commands print: cells framed by Unicode box-drawing
// characters, each border glyph coloured with the configuration's border
// colour once at creation. The rendering has no line break after the bottom
// border; render() adds one.
//
//   ┌──────┬────┐
//   │Name  │Id  │
//   ├──────┼────┤
//   │abc   │7   │
//   └──────┴────┘
//
// RoundedBoxDrawTable is the same table with rounded corners.

#include <string>

#include "clique/components/abstract_table.hpp"

namespace vaxo::clique::components {

class BoxDrawTable : public AbstractTable {
 public:
  explicit BoxDrawTable(configuration::TableConfiguration configuration);

  BoxDrawTable& row(const CellTexts& cells) override;
  BoxDrawTable& row(std::span<const std::string> cells) override;
  std::string get() override;

  bool equals(const AbstractTable& other) const override;
  std::int32_t hashCode() const override;
  std::string toString() const override;

 protected:
  struct Glyphs {
    std::string topLeft;
    std::string topRight;
    std::string bottomLeft;
    std::string bottomRight;
    std::string hLine;
    std::string vLine;
    std::string topJoin;
    std::string bottomJoin;
    std::string leftJoin;
    std::string rightJoin;
    std::string cross;
    friend bool operator==(const Glyphs&, const Glyphs&) = default;
  };

  BoxDrawTable(configuration::TableConfiguration configuration, Glyphs glyphs);

  // One horizontal border line; the buffer must be empty.
  std::string drawEdges(std::string& buffer, const std::string& left, const std::string& join,
                        const std::string& right) const;
  std::string appendHeader(std::string& buffer) const;
  std::string appendFooter(std::string& buffer) const;
  std::string drawHeaderEnd(std::string& buffer) const;

 private:
  void colorTableBorders();

  Glyphs glyphs_;
};

class RoundedBoxDrawTable final : public BoxDrawTable {
 public:
  explicit RoundedBoxDrawTable(configuration::TableConfiguration configuration);
};

}  // namespace vaxo::clique::components
