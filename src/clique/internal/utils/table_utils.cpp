/*
 * Pads cell text with blanks and repeats border pieces, appending to a buffer the caller owns.
 * Both operations check the count before touching the buffer, so a rejected call leaves it as it
 * was.
 */
#include "clique/internal/utils/table_utils.hpp"

#include "util/errors.hpp"

namespace vaxo::clique::internal::utils {
namespace {

void requireNonNegative(std::int32_t count) {
  if (count < 0) throw vaxo::util::IllegalArgumentError("count is negative: " + std::to_string(count));
}

}  // namespace

void TableUtils::appendRepeated(std::string& buffer, std::string_view text, std::int32_t count) {
  requireNonNegative(count);
  buffer.reserve(buffer.size() + text.size() * static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) buffer += text;
}

std::string TableUtils::align(configuration::CellAlign align, std::string& buffer, std::int32_t count,
                              std::string_view text, std::string_view suffix) {
  // Has to run before the conversion to an unsigned size, which would turn -1 into an enormous
  // count.
  requireNonNegative(count);
  const auto blanks = static_cast<std::size_t>(count);
  switch (align) {
    case configuration::CellAlign::RIGHT:
      buffer.append(blanks, ' ');
      buffer += text;
      break;
    case configuration::CellAlign::LEFT:
      buffer += text;
      buffer.append(blanks, ' ');
      break;
    case configuration::CellAlign::CENTER:
      // An odd blank goes to the right: 5 blanks become 2 before the text and 3 after it.
      buffer.append(blanks / 2, ' ');
      buffer += text;
      buffer.append(blanks - blanks / 2, ' ');
      break;
  }
  buffer += suffix;
  return buffer;
}

}  // namespace vaxo::clique::internal::utils
