#include "gui/tools/config/util/return_code_error.hpp"

#include <system_error>

namespace vaxo::gui::tools::config::util {

ReturnCodeError ReturnCodeError::fileNotFound(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(file, error);
  // Without a working directory to resolve against, the path as given still names the file.
  if (error) absolute = file;
  return {"File not found: " + absolute.string(), ReturnCode::FileNotFound};
}

}  // namespace vaxo::gui::tools::config::util
