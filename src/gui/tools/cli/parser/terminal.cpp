#include "gui/tools/cli/parser/terminal.hpp"

#include <unistd.h>

#include "clique/internal/utils/ansi_detector.hpp"
#include "util/console.hpp"

namespace vaxo::gui::tools::cli::parser {
namespace {

class SystemTerminal final : public Terminal {
 public:
  void write(Stream stream, std::string_view text) override {
    if (stream == Stream::Out) {
      vaxo::util::console::writeOut(text);
    } else {
      vaxo::util::console::writeErr(text);
    }
  }

  bool colored(Stream stream) const override {
    // The styling library's switch looks at standard output only; help
    // redirected to a file stays plain even while the switch is on.
    const int fd = stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO;
    return clique::internal::utils::AnsiDetector::ansiEnabled() && isatty(fd) == 1;
  }
};

}  // namespace

Terminal& Terminal::system() {
  static SystemTerminal terminal;
  return terminal;
}

}  // namespace vaxo::gui::tools::cli::parser
