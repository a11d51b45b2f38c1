#pragma once
// The hint after a mistyped command word or option name: the declared names
// closest to what was typed, when one is close enough to be what was meant.
// Closeness is the edit distance with adjacent transpositions (optimal
// string alignment over bytes): "lokup" is 1 from "lookup", "--jsno" 1 from
// "--json". A name counts as close only when it is at most 2 edits away and
// fewer than half the typed word's length, so that short words, whose every
// neighbour is near, get no hint.
//
//   closestNames("lokup", {"lookup", "log"})  ->  {"lookup"}
//   hintLine({"-h", "-V"})                    ->  "Did you mean '-h' or '-V'?"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vaxo::gui::tools::cli::parser {

inline constexpr std::size_t kMaxSuggestionDistance = 2;

// Edits (insert, delete, substitute, swap two neighbours) that turn a into b.
std::size_t editDistance(std::string_view a, std::string_view b);

// The candidates at the smallest distance from word, in their order and
// each once, when that distance is close enough; none otherwise.
std::vector<std::string> closestNames(std::string_view word, const std::vector<std::string>& candidates);

// "Did you mean 'a'?", "Did you mean 'a' or 'b'?", "Did you mean 'a', 'b' or 'c'?"
std::string hintLine(const std::vector<std::string>& names);

}  // namespace vaxo::gui::tools::cli::parser
