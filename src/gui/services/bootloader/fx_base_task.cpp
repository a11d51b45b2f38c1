#include "gui/services/bootloader/fx_base_task.hpp"

namespace vaxo::gui::services::bootloader {

void FxBaseTask::updateMessage(std::string_view text) {
  for (const MessageListener& listener : messageListeners_) listener(text);
}

void FxBaseTask::updateProgress(double workDone, double total) {
  for (const ProgressListener& listener : progressListeners_) listener(workDone, total);
}

}  // namespace vaxo::gui::services::bootloader
