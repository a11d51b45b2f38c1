#pragma once
// An observable task: it publishes short status texts and progress values
// to the observers registered with it, synchronously, in registration order,
// on the thread that publishes. Observers are registered before the task
// runs and stay for its life; a text is lent to an observer for the call
// only.
//
//   task.addMessageListener([](std::string_view text) { show(text); });

#include <functional>
#include <string_view>
#include <vector>

namespace vaxo::gui::services::bootloader {

class FxBaseTask {
 public:
  using MessageListener = std::function<void(std::string_view)>;
  using ProgressListener = std::function<void(double workDone, double total)>;

  virtual ~FxBaseTask() = default;

  void addMessageListener(MessageListener listener) { messageListeners_.push_back(std::move(listener)); }
  void addProgressListener(ProgressListener listener) { progressListeners_.push_back(std::move(listener)); }

 protected:
  FxBaseTask() = default;
  FxBaseTask(const FxBaseTask&) = delete;
  FxBaseTask& operator=(const FxBaseTask&) = delete;

  virtual void updateMessage(std::string_view text);
  void updateProgress(double workDone, double total);

 private:
  std::vector<MessageListener> messageListeners_;
  std::vector<ProgressListener> progressListeners_;
};

}  // namespace vaxo::gui::services::bootloader
