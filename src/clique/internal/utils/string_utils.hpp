#pragma once
// The text operations under the markup parser and the tables. style() is the
// one place that consults the colour switch: with colour off it appends the
// text alone, so markup still disappears but no escape sequence is written.
// Buffers belong to the caller and must not be shared between threads while
// in use; nothing here keeps state.

#include <span>
#include <string>
#include <string_view>

#include "clique/spi/ansi_code.hpp"

namespace vaxo::clique::internal::utils {

class StringUtils {
 public:
  StringUtils() = delete;

  // Appends the codes' escape sequences (only while colour output is on), in
  // order, then the text. Returns the buffer.
  static std::string& style(std::string_view text, std::string& buffer, std::span<const spi::AnsiCode> codes);

  // style(), then the reset sequence ESC "[0m" while colour output is on;
  // returns the buffer's content and leaves the buffer empty.
  static std::string formatAndReset(std::string& buffer, std::string_view text, std::span<const spi::AnsiCode> codes);

  // The text without "ESC [ ... m" sequences. For any other ESC "[" sequence
  // everything up to and including the next "m" is dropped, and an unfinished
  // one drops the rest of the text; an ESC not followed by "[" stays.
  static std::string stripAnsi(std::string_view text);
};

}  // namespace vaxo::clique::internal::utils
