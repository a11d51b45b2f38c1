#pragma once
// The cells of one table row or column, with the widest cell's width. Cells
// are shared with the crossing column or row. Identity semantics: a table
// owns its lists and two lists are the same only if they are one object.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clique/internal/cell.hpp"

namespace vaxo::clique::internal {

class WidthAwareList {
 public:
  WidthAwareList() = default;
  WidthAwareList(const WidthAwareList&) = delete;
  WidthAwareList& operator=(const WidthAwareList&) = delete;

  // Appends the cell; the width never decreases.
  void add(std::shared_ptr<const Cell> cell) {
    if (cell->getWidth() > maxWidth_) maxWidth_ = cell->getWidth();
    cells_.push_back(std::move(cell));
  }
  std::size_t size() const { return cells_.size(); }
  const Cell& get(std::size_t index) const { return *cells_.at(index); }
  std::int32_t getMaxWidth() const { return maxWidth_; }

  // "WidthAwareList@" and a hexadecimal identity.
  std::string toString() const;

 private:
  std::vector<std::shared_ptr<const Cell>> cells_;
  std::int32_t maxWidth_ = 0;
};

}  // namespace vaxo::clique::internal
