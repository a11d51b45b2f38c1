/*
 * Builds the text forms by appending to a string that the appender holds by reference. The entry
 * list is the outer loop: it hands a present value to appendValue, which falls back to the
 * size-and-type form when there is no short value to show. No state outlives a call.
 */
#include "matlab/mat/types/string_helper.hpp"

#include "matlab/mat/types/array.hpp"

namespace vaxo::matlab::mat::types {

std::string StringHelper::getDimString(const Array& array) {
  std::string text;
  const auto& dims = array.getDimensions();
  for (std::size_t i = 0; i < dims.size(); ++i) {
    if (i != 0) text += 'x';
    text += std::to_string(dims[i]);
  }
  return text + ' ';
}

void StringHelper::appendGenericString(const Array& array, util::IndentingAppendable& out) {
  out.append(getDimString(array));
  out.append(types::toString(array.getType()));
}

void StringHelper::appendValue(const Array& array, util::IndentingAppendable& out) {
  // Only numeric matrices show a value; a mapped column never does.
  const auto* matrix = dynamic_cast<const Matrix*>(&array);
  // With more than one element, control leaves this block without returning and reaches the
  // generic form, just as a non-matrix does.
  if (matrix != nullptr) {
    const std::int64_t n = array.getNumElementsLong();
    if (n == 0) {
      out.append("[]");
      return;
    }
    if (n == 1) {
      const double value = matrix->getDouble(0);
      if (array.isLogical()) {
        out.append(value != 0 ? "true" : "false");
      } else {
        out.append(util::doubleToText(value));
      }
      return;
    }
  }
  appendGenericString(array, out);
}

std::string StringHelper::toString(const std::vector<MatFile::Entry>& entries) {
  std::string text;
  util::IndentingAppendable out(text);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The line feed goes between entries, not after the last, and restarts the appender's line
    // count, so a long entry does not shorten the next.
    if (i != 0) out.append("\n");
    out.append(entries[i].name.empty() ? "\"\"" : entries[i].name);
    out.append(" = ");
    if (entries[i].value) {
      appendValue(*entries[i].value, out);
    } else {
      out.append("null");
    }
  }
  return text;
}

}  // namespace vaxo::matlab::mat::types
