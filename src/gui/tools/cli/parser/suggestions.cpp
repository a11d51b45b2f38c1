#include "gui/tools/cli/parser/suggestions.hpp"

#include <algorithm>

namespace vaxo::gui::tools::cli::parser {

std::size_t editDistance(std::string_view a, std::string_view b) {
  // Three rows of the distance table: the two before the current one are
  // what a transposition looks back to.
  const std::size_t width = b.size() + 1;
  std::vector<std::size_t> twoBack(width), previous(width), current(width);
  for (std::size_t j = 0; j < width; ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j < width; ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      std::size_t best = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) best = std::min(best, twoBack[j - 2] + 1);
      current[j] = best;
    }
    std::swap(twoBack, previous);
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::vector<std::string> closestNames(std::string_view word, const std::vector<std::string>& candidates) {
  std::vector<std::string> closest;
  std::size_t best = kMaxSuggestionDistance + 1;
  for (const std::string& candidate : candidates) {
    const std::size_t distance = editDistance(word, candidate);
    if (distance > best || distance > kMaxSuggestionDistance) continue;
    if (distance < best) {
      best = distance;
      closest.clear();
    }
    if (std::find(closest.begin(), closest.end(), candidate) == closest.end()) closest.push_back(candidate);
  }
  // An exact match is no typo, and a word only a few letters long is near
  // too many names for any one of them to be meant.
  if (best == 0 || 2 * best >= word.size()) closest.clear();
  return closest;
}

std::string hintLine(const std::vector<std::string>& names) {
  std::string line = "Did you mean ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) line += i + 1 == names.size() ? " or " : ", ";
    line += "'" + names[i] + "'";
  }
  return line + "?";
}

}  // namespace vaxo::gui::tools::cli::parser
