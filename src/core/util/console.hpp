#pragma once
// The process's two console streams. Every line the program prints passes
// through here, written whole and flushed, so lines of several threads never
// interleave within a line. Write errors of the console are not reported.

#include <string_view>

namespace vaxo::core::util::console {

void writeOut(std::string_view text);
void writeErr(std::string_view text);

}  // namespace vaxo::core::util::console
