// `internal poll fbk` at 10 kHz against one and four simulated modules on
// 127.0.0.1, beside a bare paced loop with the same request: per module a
// thread that sends at absolute 100 us steps (clock_nanosleep) and a thread
// that receives the replies (recvfrom).
//
//   ours  one polling session of the command per module (its raw polling
//         connection, poll task, channels and the JSON printer), standard
//         output sent to /dev/null while it runs
//   peer  the bare loop, which only counts what it receives
//
// Each module answers every request with one prepared feedback reply. A
// repetition polls for one second; the figure is microseconds per reply
// per module (lower is better, so the ratio is the inverse ratio of replies
// per second), printed with the replies per second and the share of the
// 10,000 requests a second that went unanswered. Every thread of either
// side runs at nice 0 (printed).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "gui/tools/cli/internal/poller_cli.hpp"
#include "protocol/proto_encoder.hpp"
#include "support/priority.hpp"
#include "support/ratio_reporter.hpp"

namespace {

using vaxo::gui::tools::cli::internal::PollerCli;
using RootMessage = vaxo::protocol::protos::core::RootMessage;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 10000;
constexpr auto kWindow = std::chrono::seconds(1);

std::vector<std::byte> frameOf(const RootMessage& message) {
  std::vector<std::byte> frame(1500);
  vaxo::protocol::ProtoEncoder encoder;
  frame.resize(static_cast<std::size_t>(encoder.writeDelimitedTo(frame, 1500, 0, message)));
  return frame;
}

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(0x7F000001);
  return address;
}

// A module on an ephemeral port of 127.0.0.1 that answers every datagram.
class Module {
 public:
  Module() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local = loopback(0);
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    RootMessage reply;
    reply.setSenderId(7);
    reply.getMutableFeedback().setVoltage(24.5F).setProcessorTemperature(40.25F);
    reply_ = frameOf(reply);
    thread_ = std::thread([this] { serve(); });
  }
  ~Module() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  std::int64_t requests() const { return requests_.load(std::memory_order_relaxed); }

 private:
  void serve() {
    std::vector<std::byte> buffer(1500);
    while (!stop_.load(std::memory_order_relaxed)) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 20) != 1) continue;
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n >= 0) requests_.fetch_add(1, std::memory_order_relaxed);
      if (n >= 0) (void)::sendto(fd_, reply_.data(), reply_.size(), 0, reinterpret_cast<const sockaddr*>(&from), length);
    }
  }

  int fd_;
  std::uint16_t port_ = 0;
  std::vector<std::byte> reply_;
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> requests_{0};
  std::thread thread_;
};

// Standard output into /dev/null for a scope.
class Silenced {
 public:
  Silenced() : saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~Silenced() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

double requestsOf(const std::vector<std::unique_ptr<Module>>& modules) {
  double total = 0;
  for (const auto& module : modules) total += static_cast<double>(module->requests());
  return total;
}

void report(benchmark::State& state, double replies, double requests, double seconds, int modules) {
  const double perModule = replies / seconds / modules;
  state.counters["requests_per_s_per_module"] = requests / seconds / modules;
  state.counters["figure_us_per_reply"] = perModule > 0 ? 1e6 / perModule : 1e9;
  state.counters["replies_per_s_per_module"] = perModule;
  state.counters["missed_pct"] = 100.0 * (1.0 - perModule / kRate);
  vaxo::bench::reportNice(state);
}

void poll_ours(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<Module>> modules;
  for (int i = 0; i < count; ++i) modules.push_back(std::make_unique<Module>());
  const vaxo::gui::tools::config::mixin::LoggerMixin out;
  for (auto _ : state) {
    double replies = 0;
    double seconds = 0;
    {
      const Silenced silenced;
      std::vector<std::unique_ptr<PollerCli::Session>> sessions;
      for (const auto& module : modules) {
        const vaxo::core::ipc::network::DeviceAddress device(
            {vaxo::util::IpAddress::v4(0x7F000001), module->port()}, 0);
        sessions.push_back(std::make_unique<PollerCli::Session>(PollerCli::Mode::fbk, device, kRate, out));
      }
      vaxo::bench::setAllThreadsNice(0);
      std::vector<std::int64_t> before;
      for (const auto& session : sessions) before.push_back(session->replies());
      const double requestsBefore = requestsOf(modules);
      const auto start = Clock::now();
      std::this_thread::sleep_for(kWindow);
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      for (std::size_t i = 0; i < sessions.size(); ++i) replies += static_cast<double>(sessions[i]->replies() - before[i]);
      state.SetIterationTime(seconds);
      report(state, replies, requestsOf(modules) - requestsBefore, seconds, count);
      for (auto& session : sessions) session->shutdown();
    }
  }
}

void poll_peer(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<Module>> modules;
  for (int i = 0; i < count; ++i) modules.push_back(std::make_unique<Module>());
  // The command's fbk request, with an echo as each poll stamps one.
  RootMessage request;
  PollerCli::fillRequest(PollerCli::Mode::fbk, request);
  request.getMutableEcho().setSequenceNumber(123456).setTxTime(1700000000000000);
  const std::vector<std::byte> frame = frameOf(request);
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> received{0};
    std::vector<std::thread> threads;
    std::vector<int> sockets;
    for (const auto& module : modules) {
      const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      const sockaddr_in to = loopback(module->port());
      ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      sockets.push_back(fd);
      threads.emplace_back([&, fd] {
        timespec next{};
        ::clock_gettime(CLOCK_MONOTONIC, &next);
        while (!stop.load(std::memory_order_relaxed)) {
          (void)::send(fd, frame.data(), frame.size(), 0);
          next.tv_nsec += 100000;
          if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
          }
          ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
      });
      threads.emplace_back([&, fd] {
        std::vector<std::byte> buffer(1500);
        while (!stop.load(std::memory_order_relaxed)) {
          pollfd ready{fd, POLLIN, 0};
          if (::poll(&ready, 1, 20) != 1) continue;
          if (::recvfrom(fd, buffer.data(), buffer.size(), 0, nullptr, nullptr) > 0) {
            received.fetch_add(1, std::memory_order_relaxed);
          }
        }
      });
    }
    vaxo::bench::setAllThreadsNice(0);
    const std::int64_t before = received.load();
    const double requestsBefore = requestsOf(modules);
    const auto start = Clock::now();
    std::this_thread::sleep_for(kWindow);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto replies = static_cast<double>(received.load() - before);
    state.SetIterationTime(seconds);
    report(state, replies, requestsOf(modules) - requestsBefore, seconds, count);
    stop = true;
    for (auto& thread : threads) thread.join();
    for (const int fd : sockets) ::close(fd);
  }
}

BENCHMARK(poll_ours)->Name("poll_fbk_1_module/ours")->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(poll_peer)->Name("poll_fbk_1_module/peer")->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(poll_ours)->Name("poll_fbk_4_modules/ours")->Arg(4)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(poll_peer)->Name("poll_fbk_4_modules/peer")->Arg(4)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
