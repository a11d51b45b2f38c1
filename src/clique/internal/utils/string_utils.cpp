/*
 * Wraps text in escape sequences and takes them out again. Styling appends to a caller's buffer,
 * and formatAndReset builds on it by adding the reset and emptying the buffer; stripping is a
 * separate single pass over the bytes.
 */
#include "clique/internal/utils/string_utils.hpp"

#include "clique/internal/utils/ansi_detector.hpp"

namespace vaxo::clique::internal::utils {
namespace {

constexpr char kEscape = '\x1b';

}  // namespace

std::string& StringUtils::style(std::string_view text, std::string& buffer, std::span<const spi::AnsiCode> codes) {
  if (AnsiDetector::ansiEnabled()) {
    for (const spi::AnsiCode code : codes) buffer += code.toString();
  }
  buffer += text;
  return buffer;
}

std::string StringUtils::formatAndReset(std::string& buffer, std::string_view text,
                                        std::span<const spi::AnsiCode> codes) {
  style(text, buffer, codes);
  // A reset where no colour was asked for would put escape sequences into
  // redirected or NO_COLOR output.
  if (AnsiDetector::ansiEnabled()) buffer += style::toString(style::StyleCode::RESET);
  // Copied before the clear. Content the buffer held on entry comes out in front of the styled
  // text.
  std::string result = buffer;
  buffer.clear();
  return result;
}

std::string StringUtils::stripAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inSequence = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only the ESC is consumed here; the "[" is dropped by the next round, being inside the
    // sequence and not an "m".
    if (c == kEscape && i + 1 < text.size() && text[i + 1] == '[') {
      inSequence = true;
    } else if (inSequence) {
      if (c == 'm') inSequence = false;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vaxo::clique::internal::utils
