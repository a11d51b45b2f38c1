#pragma once
// A command's four output levels and the two switches that open them:
// info (always) and verbose (--verbose) and debug (--debug) on standard
// output (or standard error, see allToStandardError), error (always) on
// standard error. The switches are independent and
// unaffected by the process-wide debug flag. Each line is the message and
// one line feed, written whole through the console, so lines of several
// threads never mix within a line.
//
// A message is lines for a person, and it passes through linesShown() here
// (util/shown.hpp), so no message can forget it: a name, path or text
// from outside shows its control characters instead of acting on the
// terminal; only line feeds stay, as the ends of the message's lines, and
// the tool's own texts hold no other. A text the command formatted with an
// escaping of its own (JSON, which a script reads back) is handed over as
// DataText and printed as it is.
//
// Every level comes in three forms: a text; a callback producing the text,
// called only when the line is printed (an empty optional prints "null");
// and a printf-style format with values (util::formatPrintf), formatted only
// when the line is printed. A format that does not fit its values throws
// fmt::format_error and prints nothing.
//
//   logger.printVerbose("Loading file %s", path.string());
//   logger.printDebug([&] { return expensiveDump(); });
//
// The switches are set by the parser before the command runs and only read
// afterwards.
//
// reportSink() writes the library's reports (util/report.hpp) as they
// come, on their own stream, through the same console writes; a command
// installs it for as long as it runs.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "gui/tools/cli/parser/command.hpp"
#include "gui/tools/config/util/printf_format.hpp"
#include "util/report.hpp"

namespace vaxo::gui::tools::config::mixin {

// A callback that produces one message.
template <class F>
concept DeferredMessage = std::invocable<F&> && (std::convertible_to<std::invoke_result_t<F&>, std::string_view> ||
                                                 std::same_as<std::invoke_result_t<F&>, std::optional<std::string>>);

// A text printed as it is: JSON, with its own escaping. Never a message that
// carries a name.
struct DataText {
  std::string_view text;
};

class LoggerMixin : public cli::parser::OptionGroup {
 public:
  bool verbose = false;
  bool debug = false;
  // Info, verbose and debug lines on standard error too: for a command
  // whose standard output carries its data alone.
  bool allToStandardError = false;

  void declareOptions(cli::parser::Options& options) override;

  static vaxo::util::report::Sink& reportSink();

  void printInfo(std::string_view message) const { writeOut(message); }
  void printVerbose(std::string_view message) const {
    if (verbose) writeOut(message);
  }
  void printDebug(std::string_view message) const {
    if (debug) writeOut(message);
  }
  void printError(std::string_view message) const { writeErr(message); }
  void printInfo(DataText data) const { writeOutAsIs(data.text); }
  void printVerbose(DataText data) const {
    if (verbose) writeOutAsIs(data.text);
  }

  template <DeferredMessage F>
  void printInfo(F&& message) const {
    writeOut(text(message));
  }
  template <DeferredMessage F>
  void printVerbose(F&& message) const {
    if (verbose) writeOut(text(message));
  }
  template <DeferredMessage F>
  void printDebug(F&& message) const {
    if (debug) writeOut(text(message));
  }
  template <DeferredMessage F>
  void printError(F&& message) const {
    writeErr(text(message));
  }

  template <class... Args>
    requires(sizeof...(Args) > 0)
  void printInfo(std::string_view format, const Args&... values) const {
    writeOut(util::formatPrintf(format, values...));
  }
  template <class... Args>
    requires(sizeof...(Args) > 0)
  void printVerbose(std::string_view format, const Args&... values) const {
    if (verbose) writeOut(util::formatPrintf(format, values...));
  }
  template <class... Args>
    requires(sizeof...(Args) > 0)
  void printDebug(std::string_view format, const Args&... values) const {
    if (debug) writeOut(util::formatPrintf(format, values...));
  }
  template <class... Args>
    requires(sizeof...(Args) > 0)
  void printError(std::string_view format, const Args&... values) const {
    writeErr(util::formatPrintf(format, values...));
  }

 private:
  template <class F>
  static std::string text(F& message) {
    if constexpr (std::same_as<std::invoke_result_t<F&>, std::optional<std::string>>) {
      std::optional<std::string> produced = message();
      return produced ? std::move(*produced) : std::string("null");
    } else {
      return std::string(std::string_view(message()));
    }
  }

  void writeOut(std::string_view message) const;
  static void writeErr(std::string_view message);
  void writeOutAsIs(std::string_view text) const;
  // Where info, verbose and debug lines go.
  void writeOutLine(std::string_view line) const;
};

}  // namespace vaxo::gui::tools::config::mixin
