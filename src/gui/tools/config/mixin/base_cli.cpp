#include "gui/tools/config/mixin/base_cli.hpp"

#include <exception>
#include <string>
#include <string_view>
#include <system_error>

#include "core/io/xml/util/xml_stream_error.hpp"
#include "util/configuration.hpp"
#include "util/console.hpp"
#include "util/report.hpp"
#include "util/shown.hpp"
#include "util/throwables.hpp"

namespace vaxo::gui::tools::config::mixin {
namespace {

namespace fs = std::filesystem;
using util::ReturnCodeError;

// An error without text is told by its kind in words, never as an empty
// line or a word that names nothing.
std::string messageOf(const std::exception& error) { return vaxo::util::throwables::describe(error); }

// One line "[depth] message" for each error of the cause chain that has a
// message, outermost first; an XML error's cause is its own, others nest.
void appendHierarchy(std::string& out, const std::exception& error, int depth) {
  const char* message = error.what();
  if (message != nullptr && *message != '\0') {
    out.append("[").append(std::to_string(depth)).append("] ").append(message).push_back('\n');
  }
  std::exception_ptr cause;
  if (const auto* xml = dynamic_cast<const core::io::xml::util::XmlStreamError*>(&error)) cause = xml->cause();
  if (!cause) {
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&error)) cause = nested->nested_ptr();
  }
  if (!cause) return;
  try {
    std::rethrow_exception(cause);
  } catch (const std::exception& next) {
    appendHierarchy(out, next, depth + 1);
  } catch (...) {
    // A cause that is no exception object has no message to show.
  }
}

std::string absoluteText(const fs::path& file) {
  std::error_code error;
  const fs::path absolute = fs::absolute(file, error);
  return vaxo::util::shown(error ? file.native() : absolute.native());
}

}  // namespace

int BaseCli::call() {
  const vaxo::util::report::ScopedSink reports(LoggerMixin::reportSink());
  try {
    run();
    return 0;
  } catch (const ReturnCodeError& e) {
    logger_.printError(std::string_view(namedIfLoad(messageOf(e))));
    // An error that ends the command never reports success.
    return e.getReturnCode() == ReturnCodeError::ReturnCode::Success ? 1 : e.getExitCode();
  } catch (const core::io::xml::util::XmlStreamError& e) {
    // The position and the reader's own words, then what they replaced.
    std::string hierarchy;
    appendHierarchy(hierarchy, e, 0);
    // The file it is about before the outermost message: "[0] <file>: ...".
    const std::string named = namedIfLoad(hierarchy);
    if (named.size() != hierarchy.size() && hierarchy.rfind("[0] ", 0) == 0) {
      hierarchy.insert(4, named.substr(0, named.size() - hierarchy.size()));
    }
    logger_.printError(std::string_view(hierarchy));
  } catch (const std::exception& e) {
    if (vaxo::util::Configuration::debug()) vaxo::util::console::writeErr(vaxo::util::throwables::getStackTrace(e));
    logger_.printError(std::string_view(namedIfLoad(messageOf(e))));
  } catch (...) {
    logger_.printError(std::string_view("an unexpected failure that gave no reason"));
  }
  return 1;
}

void BaseCli::declareOptions(cli::parser::Options& options) {
  declareCommandOptions(options);
  options.add(logger_);
}

namespace {

// Whether text holds name as a word of its own (a short name such as "g"
// is not found inside other words).
bool holdsName(std::string_view text, std::string_view name) {
  constexpr std::string_view kBounds = " '\"()[]:,;\n";
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    // After a slash: the end of a path or a URL that leads to it.
    const bool starts = at == 0 || kBounds.find(text[at - 1]) != std::string_view::npos || text[at - 1] == '/';
    const bool ends = end == text.size() || kBounds.find(text[end]) != std::string_view::npos || text[end] == '.';
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

std::string BaseCli::namedIfLoad(std::string text) const {
  if (!failedLoad_ || failedLoad_ != std::current_exception()) return text;
  const std::string name = vaxo::util::shown(failedFile_.native());
  const std::string absolute = absoluteText(failedFile_);
  if (holdsName(text, name) || holdsName(text, absolute)) return text;
  return absolute + ": " + text;
}

bool BaseCli::shouldLoadFile(const std::optional<fs::path>& file) {
  if (!file) return false;
  std::error_code error;
  // A NUL would cut the path short at the system call and test another file.
  const bool invalid = file->native().find('\0') != std::string::npos;
  if (invalid || !fs::is_regular_file(*file, error)) throw ReturnCodeError::fileNotFound(*file);
  logger_.printVerbose("Loading file %s", absoluteText(*file));
  return true;
}

}  // namespace vaxo::gui::tools::config::mixin
