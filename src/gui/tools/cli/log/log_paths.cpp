/*
 * Checks the paths of a log command before any log is rewritten, and names the log in failures
 * that come up during the work. The checks keep no state: each takes paths or option texts and
 * either returns or throws a ReturnCodeError, so a command can run them in sequence and stop at
 * the first refusal. checkDistinctOutputs looks at all inputs of a run together and needs a
 * RunInputs that is already filled. withFailuresNamed wraps the work on a single log and turns
 * errors without a file name into an IoError that has one.
 */
#include "gui/tools/cli/log/log_paths.hpp"

#include <map>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "gui/tools/cli/parser/command_line.hpp"
#include "gui/tools/config/util/return_code_error.hpp"
#include "util/errors.hpp"
#include "util/replacing_file.hpp"
#include "util/run_inputs.hpp"
#include "util/shown.hpp"
#include "util/throwables.hpp"

namespace vaxo::gui::tools::cli::log {

namespace {

using config::util::ReturnCode;
using config::util::ReturnCodeError;

// Takes a finished message, put together by the caller, where ReturnCodeError::error is given a
// format and its arguments.
ReturnCodeError usageError(const std::string& message) {
  return ReturnCodeError(message, static_cast<ReturnCode>(parser::kExitUsage));
}

}  // namespace

std::string baseNameOf(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  // Dots in folder names don't count, as only the last path component is searched: "run.1.vaxolog"
  // gives "run.1", and ".vaxolog" gives an empty name.
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

void checkNotInput(const std::filesystem::path& input, const std::filesystem::path& output) {
  if (vaxo::util::isSameFile(input, output)) {
    throw ReturnCodeError::error("Output file is the input file: %s", vaxo::util::shown(output.native()));
  }
}

std::filesystem::path absoluteInput(const std::filesystem::path& input) {
  if (input.empty()) throw ReturnCodeError::error("File not found: ''");
  return std::filesystem::absolute(input);
}

void checkDistinctOutputs(const std::vector<std::filesystem::path>& inputs,
                          const std::function<std::filesystem::path(const std::filesystem::path&)>& outputOf,
                          const vaxo::util::RunInputs& runInputs) {
  // As made, and where each leads: two links to one file not yet made are one output too.
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> outputs;
  outputs.reserve(inputs.size());
  std::map<std::filesystem::path, std::size_t> firstLeadingTo;  // the first input whose output leads there
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::filesystem::path output = outputOf(absoluteInput(inputs[i]));
    const std::filesystem::path normal = vaxo::util::outputTarget(output);
    // emplace leaves an existing entry alone and returns it, so on a clash earlier->second is
    // still the index of the first input that leads there.
    const auto [earlier, isNew] = firstLeadingTo.emplace(normal, i);
    if (!isNew) {
      const std::size_t j = earlier->second;
      // With the outputs of a/x.vaxolog and b/x.vaxolog both at out/x.vaxolog, i is 1 and j is 0,
      // and the message shows the output as made for input 0.
      throw usageError("Inputs " + vaxo::util::shown(inputs[j].native()) + " and " + vaxo::util::shown(inputs[i].native()) +
                       " give the same output " + vaxo::util::shown(outputs[j].first.native()));
    }
    // Reached once for each input that didn't clash, which keeps outputs[k] the output of
    // inputs[k]; the message above relies on that.
    outputs.emplace_back(output, normal);
  }
  // An output over a later input would be read back as that input.
  for (const auto& output : outputs) {
    // The resolved target is compared, while the message shows the path as it was made.
    if (runInputs.contains(output.second)) {
      throw usageError("Output file is the input file: " + vaxo::util::shown(output.first.native()));
    }
  }
}

void checkNamesAPlace(const std::filesystem::path& input) {
  if (vaxo::util::needsOutputName(input)) throw usageError("give -o for an input that is not a file: " + vaxo::util::shown(input.native()));
}

vaxo::util::EntryKind checkReadable(const std::filesystem::path& input) {
  const vaxo::util::EntryKind kind = vaxo::util::entryKind(input);
  switch (kind) {
    case vaxo::util::EntryKind::Missing: throw ReturnCodeError::error("File not found: %s", vaxo::util::shown(input.native()));
    case vaxo::util::EntryKind::Device: throw ReturnCodeError::error("%s is a device, not a file", vaxo::util::shown(input.native()));
    // Any other kind is handed back unjudged, for the caller to act on or ignore.
    default: return kind;
  }
}

void checkFileNamePart(std::string_view option, const std::string& text) {
  // A "/" would move the output to another folder: the suffix "/x" on a.vaxolog would give
  // a/x.vaxolog.
  if (text.find('/') != std::string::npos) throw usageError(std::string(option) + " can't contain '/': " + vaxo::util::shown(text));
}

void checkNotEmpty(std::string_view option, const std::optional<std::filesystem::path>& folder) {
  // An option that wasn't given holds no value and passes.
  if (folder && folder->empty()) throw usageError(std::string(option) + " can't be empty: ''");
}

namespace {

// Whether an error's words name what failed already: the log, or for a
// failed read or write the file it is about (an output, its folder), which
// the input and output layers give by its absolute path.
bool namesItsFile(const std::exception& error, std::string_view log) {
  const std::string_view text(error.what());
  if (text.find(log) != std::string_view::npos) return true;
  // A "/" counts as a path only in an IoError; in other errors it may be part of any text, so
  // those still get the log's name in front.
  return dynamic_cast<const vaxo::util::IoError*>(&error) != nullptr && text.find('/') != std::string_view::npos;
}

}  // namespace

void withFailuresNamed(std::string_view verb, const std::filesystem::path& log, const std::function<void()>& work) {
  // Made before the work starts, so that the search in an error's text and the new messages use
  // the same spelling of the log.
  const std::string name = vaxo::util::shown(log.native());
  const auto notEnoughMemory = [&] { return vaxo::util::IoError("Not enough memory to " + std::string(verb) + " " + name); };
  try {
    work();
  } catch (const ReturnCodeError&) {
    // A bare throw passes on the same exception object with its type and exit code; this handler
    // must stand before the one for std::exception, which could otherwise catch it.
    throw;
  } catch (const std::bad_alloc&) {
    throw notEnoughMemory();
  } catch (const std::system_error& e) {
    // A worker thread the system refuses: no memory for its stack.
    if (e.code() == std::errc::resource_unavailable_try_again) throw notEnoughMemory();
    if (namesItsFile(e, name)) throw;
    throw vaxo::util::IoError(name + ": " + vaxo::util::throwables::describe(e));
  } catch (const std::exception& e) {
    if (namesItsFile(e, name)) throw;
    throw vaxo::util::IoError(name + ": " + vaxo::util::throwables::describe(e));
  }
}

}  // namespace vaxo::gui::tools::cli::log
