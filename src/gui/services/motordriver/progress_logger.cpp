#include "gui/services/motordriver/progress_logger.hpp"

#include <string>

#include "util/report.hpp"

namespace vaxo::gui::services::motordriver {

void ProgressLogger::updateProgress(std::string_view text) {
  std::string line(text);
  line += '\n';
  vaxo::util::report::out(line);
}

void ProgressLogger::updateProgress(double) {}

ProgressLogger& ProgressLogger::getDefault() {
  static ProgressLogger instance;
  return instance;
}

}  // namespace vaxo::gui::services::motordriver
