#pragma once
// The park scheduler whose waits are woken by the network: a worker waits
// in slices of at most 20 ms on a shared wake-up, and reads the clock again
// after every slice and every datagram that arrives on the wake-up's UDP
// port (16555 for the process-wide one). A datagram never starts a run
// before its due time; it only makes every waiting worker look again.
// Without traffic a due time is noticed at the end of a slice.
//
// NetworkWakeup owns the listening socket and its thread. The process-wide
// one binds 127.0.0.1 (wake-ups come from this machine only) when the first
// NETWORK scheduler needs it and stops with the last one; tests make their
// own on any loopback port. A port
// that cannot be bound is reported as one line on standard error, and the
// waits keep their 20 ms slices. The listener is stopped by shutting its
// socket down, then joined, then the socket is closed.
//
// An interrupt of a waiting worker (cancel, a new period, dispose) ends its
// wait at once with InterruptedError, which ends the wait task.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/scheduling/park_scheduler.hpp"
#include "util/ip_address.hpp"

namespace vaxo::core::scheduling {

class NetworkWakeup {
 public:
  static constexpr std::uint16_t kWakeupPort = 16555;
  static constexpr int kReceiveBufferSize = 192000;
  static constexpr std::size_t kDatagramBuffer = 1024;
  static constexpr std::chrono::milliseconds kSlice{20};

  // Binds a UDP socket to the address (port 0: any free port) and starts
  // listening on a thread that inherits the caller's priority.
  explicit NetworkWakeup(util::SocketAddress bindAddress);
  NetworkWakeup(const NetworkWakeup&) = delete;
  NetworkWakeup& operator=(const NetworkWakeup&) = delete;
  ~NetworkWakeup();

  // 127.0.0.1 port 16555, shared by every scheduler that holds it: made by
  // the first call after none was held, stopped and joined when the last
  // holder lets go.
  static std::shared_ptr<NetworkWakeup> processWide();

  // Waits until the monotonic clock reaches the deadline (nanoseconds), in
  // slices, re-reading it after every wake-up. InterruptedError when the
  // calling thread is interrupted.
  void waitUntil(std::int64_t deadlineNanos);

  // The bound port; 0 when binding failed.
  std::uint16_t localPort() const { return localPort_; }
  bool isListening() const { return listening_.load(std::memory_order_acquire); }
  // Datagrams seen so far.
  std::uint64_t wakeups() const { return wakeups_.load(std::memory_order_acquire); }

 private:
  void listen();

  int fd_ = -1;
  std::uint16_t localPort_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> listening_{false};
  std::atomic<std::uint64_t> wakeups_{0};
  // The shared wake-up: waiters sleep on it, the listener wakes them all.
  std::mutex monitor_;
  std::condition_variable_any wakeMonitor_;
  std::uint64_t generation_ = 0;  // bumped per datagram under monitor_
  std::jthread listener_;
};

class NetworkScheduler final : public ParkScheduler {
 public:
  class NetworkWaitTask final : public WaitTask {
   public:
    NetworkWaitTask(const Task& task, std::int64_t periodNanos, DebugFlag debugFlag,
                    std::shared_ptr<NetworkWakeup> wakeup);
    void waitNanos(std::int64_t nanos) override;

   private:
    // Held by the task too: the worker may still wait while its scheduler
    // is being destroyed.
    std::shared_ptr<NetworkWakeup> wakeup_;
  };

  // On the process-wide wake-up.
  NetworkScheduler(Task task, std::int32_t priority, std::string_view origin = kDefaultOrigin);
  // On a wake-up the caller keeps alive for the scheduler's life.
  NetworkScheduler(Task task, std::int32_t priority, std::string_view origin, NetworkWakeup& wakeup);
  NetworkScheduler(Task task, std::int32_t priority, std::string_view origin, std::shared_ptr<NetworkWakeup> wakeup);

 protected:
  std::shared_ptr<WaitTask> newWaitTask(std::int64_t periodNanos) override;

 private:
  std::shared_ptr<NetworkWakeup> wakeup_;
};

}  // namespace vaxo::core::scheduling
