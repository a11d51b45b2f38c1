#pragma once
// An insertion-ordered list that refuses an element equal to one it already
// holds. Duplicates are found by a linear scan: it holds a handful of
// addresses. Insertion at an index is not offered. One thread.

#include <algorithm>
#include <vector>

namespace vaxo::util {

template <typename T>
class DuplicateFilteringArrayList {
 public:
  // Appends element unless an equal one is present; returns whether it did.
  bool add(const T& element) {
    if (std::find(items_.begin(), items_.end(), element) != items_.end()) return false;
    items_.push_back(element);
    return true;
  }

  // Adds each element in order as add does; true when any was appended.
  template <typename Range>
  bool addAll(const Range& elements) {
    bool changed = false;
    for (const auto& element : elements) changed |= add(element);
    return changed;
  }

  const std::vector<T>& items() const { return items_; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const T& operator[](std::size_t i) const { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  void erase(std::size_t i) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i)); }
  void set(std::size_t i, const T& element) { items_[i] = element; }  // not filtered
  void clear() { items_.clear(); }

 private:
  std::vector<T> items_;
};

}  // namespace vaxo::util
