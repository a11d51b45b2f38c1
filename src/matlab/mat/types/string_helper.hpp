#pragma once
// The text forms of arrays, entries and files: a matrix's dimensions and
// class, or its value when it holds one element; files list one line per
// variable. For diagnostics only; nothing in a MAT file depends on them.

#include <string>
#include <vector>

#include "matlab/mat/types/array.hpp"
#include "matlab/mat/types/mat_file.hpp"
#include "matlab/mat/util/indenting_appendable.hpp"

namespace vaxo::matlab::mat::types {

class StringHelper {
 public:
  // "2x3 " for sizes 2 and 3.
  static std::string getDimString(const Array& array);
  static void appendGenericString(const Array& array, util::IndentingAppendable& out);
  static void appendValue(const Array& array, util::IndentingAppendable& out);
  static std::string toString(const std::vector<MatFile::Entry>& entries);
};

}  // namespace vaxo::matlab::mat::types
