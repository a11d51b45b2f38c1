/*
 * Wakes waiting workers through UDP datagrams. The listener thread blocks in recv(), bumps
 * generation_ under monitor_ for each datagram and notifies every waiter; a worker in waitUntil()
 * then leaves its slice and compares the clock with its deadline again. A scheduler passes its
 * shared wake-up to each wait task it makes, and the task turns a relative wait into a deadline on
 * it. If the socket fails, no listener runs and only the slices end the waits.
 */
#include "core/scheduling/network_scheduler.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "core/ipc/current_thread.hpp"
#include "core/scheduling/interruptible.hpp"
#include "core/scheduling/scheduling_errors.hpp"
#include "util/report.hpp"

namespace vaxo::core::scheduling {
namespace {

void reportListenerError(std::string_view kind, int error) {
  util::report::err(fmt::format("{}: {}\n", kind, std::strerror(error)));
}

}  // namespace

NetworkWakeup::NetworkWakeup(util::SocketAddress bindAddress) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    reportListenerError("SocketError", errno);
    return;
  }
  int size = kReceiveBufferSize;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(bindAddress.port());
  local.sin_addr.s_addr = htonl(bindAddress.address().toV4());
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    reportListenerError("BindError", errno);
  } else if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) {
    reportListenerError("SocketError", errno);
  } else {
    socklen_t length = sizeof local;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) == 0) localPort_ = ntohs(local.sin_port);
    // Set before the thread starts: listen() stores false when it ends, and a later store of true
    // here could overwrite that.
    listening_.store(true, std::memory_order_release);
    const std::int32_t priority = ipc::CurrentThread::priority();
    listener_ = std::jthread([this, priority] {
      ipc::CurrentThread::setPriority(priority);
      listen();
    });
    return;
  }
  ::close(fd_);
  fd_ = -1;
}

NetworkWakeup::~NetworkWakeup() {
  // The flag must be up before the shutdown. The woken recv() then finds it set and leaves the
  // loop, without counting a datagram or reporting an error.
  stopping_.store(true, std::memory_order_release);
  // A blocked receive is woken by shutting the socket down; closing alone
  // would leave it waiting.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  if (listener_.joinable()) listener_.join();
  if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<NetworkWakeup> NetworkWakeup::processWide() {
  static std::mutex lock;
  // A weak pointer, so this function does not keep the socket open by itself. The lock is held
  // through the construction, so two first callers cannot both try to bind the port.
  static std::weak_ptr<NetworkWakeup> shared;
  std::lock_guard<std::mutex> guard(lock);
  std::shared_ptr<NetworkWakeup> wakeup = shared.lock();
  if (!wakeup) {
    constexpr std::uint32_t kLoopback = 0x7F000001;
    wakeup = std::make_shared<NetworkWakeup>(util::SocketAddress(util::IpAddress::v4(kLoopback), kWakeupPort));
    shared = wakeup;
  }
  return wakeup;
}

void NetworkWakeup::listen() {
  std::byte buffer[kDatagramBuffer];
  for (;;) {
    const ssize_t received = ::recv(fd_, buffer, sizeof buffer, 0);
    if (stopping_.load(std::memory_order_acquire)) break;
    // Only negative results are errors. An empty datagram gives 0 and wakes the waiters like any
    // other; its content is never looked at.
    if (received < 0) {
      if (errno == EINTR) continue;
      reportListenerError("SocketError", errno);
      break;
    }
    wakeups_.fetch_add(1, std::memory_order_release);
    {
      std::lock_guard<std::mutex> lock(monitor_);
      ++generation_;
    }
    wakeMonitor_.notify_all();
  }
  listening_.store(false, std::memory_order_release);
}

void NetworkWakeup::waitUntil(std::int64_t deadlineNanos) {
  Interruptible& self = Interruptible::current();
  for (;;) {
    if (ParkScheduler::monotonicNanos() >= deadlineNanos) return;
    std::unique_lock<std::mutex> lock(monitor_);
    // Read under the lock that the wait releases, so a datagram arriving after this line changes
    // the number and ends the slice. The slice is not shortened near the deadline: with 5 ms left
    // and no traffic it still lasts 20 ms, and the wait ends about 15 ms late.
    const std::uint64_t seen = generation_;
    if (!self.waitFor(wakeMonitor_, lock, kSlice, [&] { return generation_ != seen; })) {
      lock.unlock();
      (void)self.clearInterrupt();
      throw InterruptedError("Interrupted while waiting for the network");
    }
  }
}

NetworkScheduler::NetworkWaitTask::NetworkWaitTask(const Task& task, std::int64_t periodNanos, DebugFlag debugFlag,
                                                   std::shared_ptr<NetworkWakeup> wakeup)
    : WaitTask(task, periodNanos, debugFlag), wakeup_(std::move(wakeup)) {}

void NetworkScheduler::NetworkWaitTask::waitNanos(std::int64_t nanos) {
  const std::int64_t now = monotonicNanos();
  // Saturates, because a sum that overflowed could come out negative and look like a deadline
  // already passed.
  const std::int64_t deadline = nanos > INT64_MAX - now ? INT64_MAX : now + nanos;
  wakeup_->waitUntil(deadline);
}

NetworkScheduler::NetworkScheduler(Task task, std::int32_t priority, std::string_view origin)
    : NetworkScheduler(std::move(task), priority, origin, NetworkWakeup::processWide()) {}

// The pointer is built on an empty owner, so it refers to the caller's wake-up without counting or
// deleting it. That is why the caller must keep it alive.
NetworkScheduler::NetworkScheduler(Task task, std::int32_t priority, std::string_view origin, NetworkWakeup& wakeup)
    : NetworkScheduler(std::move(task), priority, origin, std::shared_ptr<NetworkWakeup>(std::shared_ptr<void>(), &wakeup)) {}

NetworkScheduler::NetworkScheduler(Task task, std::int32_t priority, std::string_view origin,
                                   std::shared_ptr<NetworkWakeup> wakeup)
    : ParkScheduler(std::move(task), priority, "NetworkScheduler", origin), wakeup_(std::move(wakeup)) {}

std::shared_ptr<ParkScheduler::WaitTask> NetworkScheduler::newWaitTask(std::int64_t periodNanos) {
  return std::make_shared<NetworkWaitTask>(task(), periodNanos, debugFlag(), wakeup_);
}

}  // namespace vaxo::core::scheduling
