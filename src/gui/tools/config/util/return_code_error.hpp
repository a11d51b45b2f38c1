#pragma once
// The exit codes of commands and the error that carries one up to the
// command base, which prints its message as one line on standard error and
// ends the command with its code. Immutable once made.
//
//   throw ReturnCodeError::error("Invalid input: %s", name);
//   throw ReturnCodeError("No devices specified.", ReturnCode::NoDeviceSpecified);

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "gui/tools/config/util/printf_format.hpp"

namespace vaxo::gui::tools::config::util {

class ReturnCodeError : public std::runtime_error {
 public:
  // Each code's exit code is its position.
  enum class ReturnCode : std::int32_t {
    Success = 0,            // never carried by an error
    Error = 1,              // user-level and unexpected failures
    NoDeviceSpecified = 2,  // no or invalid target selection
    FileNotFound = 3,       // a file named by an option is not a regular file
  };

  ReturnCodeError(const std::string& message, ReturnCode code) : std::runtime_error(message), code_(code) {}

  // Code Error; the text is the format itself without values (a "%" stays as
  // written), else the printf-style formatting of format with the values
  // (fmt::format_error when they do not fit).
  static ReturnCodeError error(std::string_view format) { return {std::string(format), ReturnCode::Error}; }
  template <class... Args>
    requires(sizeof...(Args) > 0)
  static ReturnCodeError error(std::string_view format, const Args&... values) {
    return {formatPrintf(format, values...), ReturnCode::Error};
  }

  // Code FileNotFound, "File not found: " + the file's absolute path (a NUL
  // in it written as "\0", its other control characters shown()).
  static ReturnCodeError fileNotFound(const std::filesystem::path& file);

  ReturnCode getReturnCode() const { return code_; }
  std::int32_t getExitCode() const { return static_cast<std::int32_t>(code_); }

 private:
  ReturnCode code_;
};

using ReturnCode = ReturnCodeError::ReturnCode;

}  // namespace vaxo::gui::tools::config::util
