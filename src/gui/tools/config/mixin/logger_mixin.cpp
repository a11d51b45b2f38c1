#include "gui/tools/config/mixin/logger_mixin.hpp"

#include "gui/tools/cli/parser/options.hpp"
#include "util/console.hpp"
#include "util/shown.hpp"

namespace vaxo::gui::tools::config::mixin {
namespace {

// The lines of a message, shown() unless it is a DataText.
std::string line(std::string_view message, bool asIs = false) {
  std::string text;
  text.reserve(message.size() + 1);
  if (asIs) {
    text.append(message);
  } else {
    vaxo::util::appendLinesShown(text, message);
  }
  text.push_back('\n');
  return text;
}

class ReportSink final : public vaxo::util::report::Sink {
 public:
  void write(vaxo::util::report::Stream stream, std::string_view text) override {
    // A report is whole lines already, shown() by the report itself.
    if (stream == vaxo::util::report::Stream::Out) {
      vaxo::util::console::writeOut(text);
    } else {
      vaxo::util::console::writeErr(text);
    }
  }
};

}  // namespace

void LoggerMixin::declareOptions(cli::parser::Options& options) {
  options.flag({"--verbose"}, "Enable verbose output", verbose);
  options.flag({"--debug"}, "Enable debug output", debug);
}

vaxo::util::report::Sink& LoggerMixin::reportSink() {
  // Never destroyed: receive threads may still report while the process exits.
  static ReportSink* const sink = new ReportSink();
  return *sink;
}

void LoggerMixin::writeOut(std::string_view message) const { writeOutLine(line(message)); }
void LoggerMixin::writeErr(std::string_view message) { vaxo::util::console::writeErr(line(message)); }
void LoggerMixin::writeOutAsIs(std::string_view text) const { writeOutLine(line(text, true)); }

void LoggerMixin::writeOutLine(std::string_view line) const {
  if (allToStandardError) {
    vaxo::util::console::writeErr(line);
  } else {
    vaxo::util::console::writeOut(line);
  }
}

}  // namespace vaxo::gui::tools::config::mixin
