/*
 * Compares, hashes and prints the entries of a MAT file, and closes their arrays. An entry hands
 * the work on to its array and accepts a missing one throughout.
 */
#include "matlab/mat/types/mat_file.hpp"

#include <exception>
#include <functional>

#include "matlab/mat/types/string_helper.hpp"
#include "util/errors.hpp"

namespace vaxo::matlab::mat::types {

bool MatFile::Entry::equals(const Entry& other) const {
  if (name != other.name || global != other.global) return false;
  // Two missing values are equal; a missing and a present one are not, and neither is
  // dereferenced.
  if (!value || !other.value) return !value && !other.value;
  return value->equals(*other.value);
}

std::int32_t MatFile::Entry::hashCode() const {
  std::uint32_t h = 1;
  h = 31 * h + static_cast<std::uint32_t>(std::hash<std::string>{}(name));
  // A missing value hashes as 0, which keeps equal entries at equal hashes.
  h = 31 * h + static_cast<std::uint32_t>(value ? value->hashCode() : 0);
  h = 31 * h + (global ? 1231u : 1237u);
  return static_cast<std::int32_t>(h);
}

std::string MatFile::Entry::toString() const {
  std::string text = name;
  if (global) text += " (global)";
  text += " = ";
  if (!value) return text + "null";
  std::string valueText;
  util::IndentingAppendable out(valueText);
  StringHelper::appendValue(*value, out);
  return text + valueText;
}

void AbstractMatFile::close() {
  std::exception_ptr failure;
  for (Entry& entry : entries_) {
    if (!entry.value) continue;
    try {
      entry.value->close();
    } catch (const vaxo::util::IoError&) {
      failure = std::current_exception();  // the last one wins; the rest still close
    }
  }
  // Emptied before the rethrow, so the file holds no entries even when an array failed to close.
  entries_.clear();
  if (failure) std::rethrow_exception(failure);
}

std::string AbstractMatFile::toString() const { return StringHelper::toString(entries_); }

}  // namespace vaxo::matlab::mat::types
