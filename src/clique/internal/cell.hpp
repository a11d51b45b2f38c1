#pragma once
// One table cell: the text that is printed (markup turned into styling), the
// plain text that is measured, and its display width in terminal columns.
// Never changed once made; a table shares each cell between its row and its
// column.

#include <cstdint>
#include <string>

namespace vaxo::clique::internal {

class Cell {
 public:
  Cell(std::string styledText, std::string text, std::int32_t width)
      : styledText_(std::move(styledText)), text_(std::move(text)), width_(width) {}

  const std::string& getStyledText() const { return styledText_; }
  const std::string& getText() const { return text_; }
  std::int32_t getWidth() const { return width_; }

  // "Cell[styledText='...', text='...', width=N]"
  std::string toString() const;

 private:
  std::string styledText_;
  std::string text_;
  std::int32_t width_;
};

}  // namespace vaxo::clique::internal
