#include "gui/tools/config/util/return_code_error.hpp"

#include <system_error>

#include "util/shown.hpp"

namespace vaxo::gui::tools::config::util {

ReturnCodeError ReturnCodeError::fileNotFound(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(file, error);
  // Without a working directory to resolve against, the path as given still names the file.
  if (error) absolute = file;
  // A NUL would end the message early, at a path that may well exist.
  std::string text;
  for (const char c : absolute.string()) {
    if (c == '\0') {
      text += "\\0";
    } else {
      text += c;
    }
  }
  // Shown here and not only by the line that prints it: a line feed of the
  // name would end that line.
  return {"File not found: " + vaxo::util::shown(text), ReturnCode::FileNotFound};
}

}  // namespace vaxo::gui::tools::config::util
