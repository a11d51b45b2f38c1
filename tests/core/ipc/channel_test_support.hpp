#pragma once
// Events and subscribers for the channel tests: a numbered event, and a
// subscriber that records what it receives and lets the test await a count
// (bounded, so a broken channel fails the test instead of hanging it).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ipc/current_thread.hpp"
#include "core/ipc/event_subscriber.hpp"
#include "core/ipc/timestamp.hpp"

namespace vaxo::core::ipc::testing {

struct Tick : TimestampedEvent {
  std::int64_t value = -1;
  std::string toString() const override { return "Tick(" + std::to_string(value) + ")"; }
};

struct Received {
  std::int64_t value;
  std::int64_t sequence;
  bool endOfBatch;
};

class Recorder : public EventSubscriber<Tick> {
 public:
  // Called for every event before it is recorded; may throw or block.
  std::function<void(const Tick&, std::int64_t)> hook;

  void onEvent(Tick& event, std::int64_t sequence, bool endOfBatch) override {
    if (hook) hook(event, sequence);
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back({event.value, sequence, endOfBatch});
    changed_.notify_all();
  }
  void onStart() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++starts_;
    threadName_ = CurrentThread::name();
    threadPriority_ = CurrentThread::priority();
    changed_.notify_all();
  }
  void onShutdown() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++shutdowns_;
    changed_.notify_all();
  }

  // Waits up to ten seconds for at least n events.
  bool awaitCount(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return received_.size() >= n; });
  }
  bool awaitShutdown() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return shutdowns_ > 0; });
  }

  std::vector<Received> received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  int starts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return starts_;
  }
  int shutdowns() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shutdowns_;
  }
  std::string threadName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threadName_;
  }
  std::int32_t threadPriority() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threadPriority_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Received> received_;
  int starts_ = 0;
  int shutdowns_ = 0;
  std::string threadName_;
  std::int32_t threadPriority_ = 0;
};

}  // namespace vaxo::core::ipc::testing
