#include "gui/tools/cli/log/log_paths.hpp"

#include "core/util/replacing_file.hpp"
#include "gui/tools/config/util/return_code_error.hpp"

namespace vaxo::gui::tools::cli::log {

std::string baseNameOf(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

void checkNotInput(const std::filesystem::path& input, const std::filesystem::path& output) {
  if (core::util::isSameFile(input, output)) {
    throw config::util::ReturnCodeError::error("Output file is the input file: %s", output.string());
  }
}

}  // namespace vaxo::gui::tools::cli::log
