#pragma once
// The base of the leaf commands. A command implements run() and declares
// its own options; the base adds the output levels (--verbose, --debug),
// writes the library's reports through them while the command runs, and
// turns the outcome of run() into the exit code:
//
//   returns normally      -> 0
//   ReturnCodeError       -> its message on standard error, its code
//   XmlStreamError        -> "[0] " + its message, "[1] " + its cause's, ...
//                            one line each and then an empty line, exit code 1
//   any other error       -> its message (the words of its kind without
//                            one) on standard error, exit code 1; with the
//                            process-wide debug flag on, its trace first
//
// Nothing escapes call(). A leaf and its registration:
//
//   class LogSliceCli : public BaseCli {
//    public:
//     static constexpr cli::parser::CommandInfo kInfo{"slice", "creates a new log file ..."};
//    protected:
//     void declareCommandOptions(cli::parser::Options& o) override { o.value({"-i", "--input"}, "...", input_).required(); }
//     void run() override { ... logger().printInfo("done"); }
//    private:
//     std::optional<std::filesystem::path> input_;
//   };
//   log.add<LogSliceCli>();

#include <filesystem>
#include <functional>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "gui/tools/cli/parser/command.hpp"
#include "gui/tools/cli/parser/options.hpp"
#include "gui/tools/config/mixin/logger_mixin.hpp"
#include "gui/tools/config/util/return_code_error.hpp"

namespace vaxo::gui::tools::config::mixin {

class BaseCli : public cli::parser::Command {
 public:
  // Reads one file; an empty optional when it yields nothing. Its errors pass through.
  template <class T>
  using FileLoader = std::function<std::optional<T>(const std::filesystem::path&)>;

  int call() final;
  // The command's own options, then the output levels.
  void declareOptions(cli::parser::Options& options) final;

 protected:
  // The command's body.
  virtual void run() = 0;
  virtual void declareCommandOptions(cli::parser::Options& /*options*/) {}

  LoggerMixin& logger() { return logger_; }

  // Nothing when condition holds, else throws ReturnCodeError::error(format, values...).
  template <class... Args>
  static void checkCliArgs(bool condition, std::string_view format, const Args&... values) {
    if (!condition) throw util::ReturnCodeError::error(format, values...);
  }

  // False for an absent file; ReturnCodeError::fileNotFound (exit code 3)
  // unless it names an existing regular file; otherwise the verbose line
  // "Loading file " + absolute path, and true.
  bool shouldLoadFile(const std::optional<std::filesystem::path>& file);

  // The loader's result for a file that shouldLoadFile accepts, else empty.
  // The loader returns T or std::optional<T>.
  template <class Loader>
  auto loadFile(const std::optional<std::filesystem::path>& file, Loader&& loader) {
    using Result = std::invoke_result_t<Loader&, const std::filesystem::path&>;
    using Value = typename Optional<Result>::type;
    if (!shouldLoadFile(file)) return std::optional<Value>();
    try {
      return std::optional<Value>(loader(*file));
    } catch (...) {
      // call() tells this failure with the file's name.
      failedLoad_ = std::current_exception();
      failedFile_ = *file;
      throw;
    }
  }

 private:
  template <class T>
  struct Optional {
    using type = T;
  };
  template <class T>
  struct Optional<std::optional<T>> {
    using type = T;
  };

  // The error line of a failure, with the file's name before it when the
  // failure is that of a loader and its words don't name the file already.
  std::string namedIfLoad(std::string text) const;

  LoggerMixin logger_;
  std::exception_ptr failedLoad_;       // the last failure of a loader
  std::filesystem::path failedFile_;   // the file it failed on
};

}  // namespace vaxo::gui::tools::config::mixin
