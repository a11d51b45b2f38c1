#pragma once
// Where the parser prints: usage help and version lines on standard output,
// usage errors on standard error, coloured only where that stream is a
// terminal and the process's colour switch is on (NO_COLOR and the other
// colour-control settings of the styling library decide the switch). Tests
// hand the parser a terminal that records.

#include <string_view>

namespace vaxo::gui::tools::cli::parser {

enum class Stream { Out, Err };

class Terminal {
 public:
  virtual ~Terminal() = default;
  virtual void write(Stream stream, std::string_view text) = 0;
  // Whether text for this stream may carry ANSI styling.
  virtual bool colored(Stream stream) const = 0;

  // The process's console streams.
  static Terminal& system();
};

}  // namespace vaxo::gui::tools::cli::parser
