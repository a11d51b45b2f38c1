#pragma once
// A subscriber of an input-bytes channel that keeps a copy of every event it
// is given, for the test thread to wait for and read. onEvent runs on the
// channel's consumer thread; await and the copies it returns are the test's.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "core/ipc/event_subscriber.hpp"
#include "core/ipc/events/bytes_event.hpp"
#include "util/ip_address.hpp"

namespace vaxo::core::ipc::network::testing {

// One event as the subscriber saw it.
struct Received {
  std::vector<std::byte> bytes;
  std::optional<util::SocketAddress> source;
  std::int32_t sourceSubAddress;
  std::int64_t rxTimestamp;
  std::int64_t timestamp;
};

class InputRecorder final : public EventSubscriber<events::InputBytesEvent> {
 public:
  void onEvent(events::InputBytesEvent& event, std::int64_t, bool) override {
    const auto content = event.getContent();
    const std::lock_guard lock(mutex_);
    received_.push_back({{content.begin(), content.end()},
                         event.getSource(),
                         event.getSourceSubAddress(),
                         event.getRxTimestamp(),
                         event.getTimestamp()});
    changed_.notify_all();
  }

  // What has come so far, once n events are in or the limit has passed.
  std::vector<Received> await(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return received_.size() >= n; });
    return received_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;  // signalled on every event kept
  std::vector<Received> received_;
};

}  // namespace vaxo::core::ipc::network::testing
