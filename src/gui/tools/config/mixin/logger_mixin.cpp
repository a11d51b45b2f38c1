#include "gui/tools/config/mixin/logger_mixin.hpp"

#include "core/util/console.hpp"
#include "gui/tools/cli/parser/options.hpp"

namespace vaxo::gui::tools::config::mixin {
namespace {

std::string line(std::string_view message) {
  std::string text;
  text.reserve(message.size() + 1);
  text.append(message).push_back('\n');
  return text;
}

class ReportSink final : public core::util::report::Sink {
 public:
  void write(core::util::report::Stream stream, std::string_view text) override {
    // A report is whole lines already.
    if (stream == core::util::report::Stream::Out) {
      core::util::console::writeOut(text);
    } else {
      core::util::console::writeErr(text);
    }
  }
};

}  // namespace

void LoggerMixin::declareOptions(cli::parser::Options& options) {
  options.flag({"--verbose"}, "Enable verbose output", verbose);
  options.flag({"--debug"}, "Enable debug output", debug);
}

core::util::report::Sink& LoggerMixin::reportSink() {
  // Never destroyed: receive threads may still report while the process exits.
  static ReportSink* const sink = new ReportSink();
  return *sink;
}

void LoggerMixin::writeOut(std::string_view message) const {
  if (allToStandardError) {
    writeErr(message);
  } else {
    core::util::console::writeOut(line(message));
  }
}
void LoggerMixin::writeErr(std::string_view message) { core::util::console::writeErr(line(message)); }

}  // namespace vaxo::gui::tools::config::mixin
