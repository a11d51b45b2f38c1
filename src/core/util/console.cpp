#include "core/util/console.hpp"

#include <cstdio>

namespace vaxo::core::util::console {
namespace {

void writeWhole(std::FILE* stream, std::string_view text) {
  // One locked stdio call per text keeps a line in one piece.
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void writeOut(std::string_view text) { writeWhole(stdout, text); }
void writeErr(std::string_view text) { writeWhole(stderr, text); }

}  // namespace vaxo::core::util::console
