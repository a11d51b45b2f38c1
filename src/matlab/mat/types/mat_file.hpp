#pragma once
// A MAT file before it is written: the ordered root variables (entries),
// each a name, a global flag and an array it owns. A name may occur more
// than once; every entry is written. One thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "matlab/mat/types/array.hpp"

namespace vaxo::matlab::mat::types {

class MatFile {
 public:
  struct Entry {
    std::string name;
    bool global = false;
    std::shared_ptr<Array> value;

    bool equals(const Entry& other) const;
    std::int32_t hashCode() const;
    // name, " (global)" when global, " = ", the value's text ("null" without one).
    std::string toString() const;
  };

  virtual ~MatFile() = default;
  virtual bool equals(const MatFile& other) const = 0;
  virtual std::int32_t hashCode() const = 0;
  virtual std::string toString() const = 0;
  // Closes every array and empties the file; the last IoError of the
  // arrays is raised after all were closed.
  virtual void close() = 0;
  virtual const std::vector<Entry>& getEntries() const = 0;
};

class AbstractMatFile : public MatFile {
 public:
  AbstractMatFile& addEntry(Entry entry) {
    entries_.push_back(std::move(entry));
    return *this;
  }
  const std::vector<Entry>& getEntries() const override { return entries_; }
  void close() override;
  std::string toString() const override;

 protected:
  std::vector<Entry> entries_;
};

}  // namespace vaxo::matlab::mat::types
