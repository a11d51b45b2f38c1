// The firmware writer against a bare exchange loop, on 127.0.0.1: a C++
// bootloader thread reads each frame (two length bytes, then the payload)
// and answers it with one prepared frame, write{status OK}.
//
//   ours  WriteTask writes a 16 MiB image, 65,536 blocks of 256 bytes, one
//         acknowledged exchange per block (pread, encode, send, poll and
//         recv of the reply frame, decode, judge)
//   peer  one connection to the same bootloader, 65,536 frames of the
//         writer's block frame size, each sent in one call and its reply
//         awaited the same way: poll, then recv of the length bytes and the
//         payload
//
// Both sides block in poll for the reply and run at nice 0 (printed). The
// figure is the time per image, so the ratio is the ratio of blocks per
// second; blocks/s and bytes/s are printed as counters, and ours also
// counts the allocations per block (operator new, replaced for the binary)
// after the first image has grown the writer's buffers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counter.hpp"
#include "gui/services/bootloader/write_task.hpp"
#include "protocol/proto_encoder.hpp"
#include "support/priority.hpp"
#include "support/ratio_reporter.hpp"
#include "support/temp_files.hpp"

namespace {

namespace bl = vaxo::gui::services::bootloader;
using RootMessage = vaxo::protocol::protos::core::RootMessage;

constexpr std::size_t kImageSize = 16u << 20;
constexpr std::size_t kBlocks = kImageSize / 256;

std::vector<std::byte> encoded(const RootMessage& message) {
  std::vector<std::byte> frame(1500);
  vaxo::protocol::ProtoEncoder encoder;
  frame.resize(static_cast<std::size_t>(encoder.writeDelimitedTo(frame, 1500, 0, message)));
  return frame;
}

bool readExactly(int fd, std::byte* into, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::recv(fd, into, n, 0);
    if (got <= 0) return false;
    into += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// The bootloader: one connection at a time, every frame acknowledged.
class Bootloader {
 public:
  Bootloader() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    RootMessage ok;
    ok.getMutableBootloader().getMutableWrite().setStatus(0);
    reply_ = encoded(ok);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000001);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || ::listen(listener_, 4) != 0) {
      throw std::runtime_error("bootloader: no listening socket");
    }
    socklen_t length = sizeof local;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~Bootloader() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }
  std::size_t lastFrameSize() const { return lastFrameSize_.load(); }

 private:
  void serve() {
    std::vector<std::byte> buffer(1 << 16);
    for (;;) {
      const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) return;
      for (;;) {
        if (!readExactly(peer, buffer.data(), 2)) break;
        const std::size_t length = (static_cast<std::size_t>(buffer[0]) << 8) | static_cast<std::size_t>(buffer[1]);
        if (!readExactly(peer, buffer.data() + 2, length)) break;
        lastFrameSize_.store(2 + length, std::memory_order_relaxed);
        if (::send(peer, reply_.data(), reply_.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply_.size())) break;
      }
      ::close(peer);
    }
  }

  int listener_;
  std::uint16_t port_ = 0;
  std::vector<std::byte> reply_;
  std::atomic<std::size_t> lastFrameSize_{0};
  std::thread thread_;
};

Bootloader& bootloader() {
  static Bootloader instance;
  return instance;
}

const std::string& image() {
  static const std::string path = [] {
    std::string name = vaxo::bench::tempFilePath("program-bench", "-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) vaxo::bench::removeAtExit(name);
    std::vector<char> bytes(kImageSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 8));
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("no image file");
    }
    ::close(fd);
    return name;
  }();
  return path;
}

vaxo::core::ipc::network::DeviceAddress target() {
  return {{vaxo::util::IpAddress::v4(0x7F000001), bootloader().port()}, 0};
}

void report(benchmark::State& state) {
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["blocks_per_s"] = benchmark::Counter(iterations * kBlocks, benchmark::Counter::kIsRate);
  state.counters["MB_per_s"] = benchmark::Counter(iterations * kImageSize / 1e6, benchmark::Counter::kIsRate);
  state.counters["frame_bytes"] = static_cast<double>(bootloader().lastFrameSize());
  vaxo::bench::reportNice(state);
}

void program_ours(benchmark::State& state) {
  vaxo::bench::setAllThreadsNice(0);
  bl::ModuleTask::Options options;
  options.echo = false;
  std::uint64_t allocations = 0;
  std::uint64_t counted = 0;
  for (auto _ : state) {
    bl::WriteTask task(target(), image(), options);
    // The allocations between the second and the last block of the image.
    task.addProgressListener([&](double done, double) {
      if (done == 2) {
        vaxo::testing::resetCountedAllocations();
        vaxo::testing::startCountingAllocations();
      } else if (done == static_cast<double>(kBlocks - 1)) {
        vaxo::testing::stopCountingAllocations();
        allocations += vaxo::testing::countedAllocations();
        counted += kBlocks - 3;
      }
    });
    try {
      task.call();
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
  report(state);
  state.counters["allocs_per_block"] = counted ? static_cast<double>(allocations) / static_cast<double>(counted) : 0;
}

void program_peer(benchmark::State& state) {
  vaxo::bench::setAllThreadsNice(0);
  // A request of the writer's own size: a block's write with 256 data bytes.
  RootMessage request;
  auto& write = request.getMutableBootloader().setStayInBootloader(true).getMutableWrite();
  write.setSequenceNumber(40000).setOffset(10240000).setLength(256).setIsLastPacket(false).setPartition(1);
  std::vector<std::byte> data(256, std::byte{0x5a});
  write.setData(data);
  const std::vector<std::byte> frame = encoded(request);
  std::vector<std::byte> reply(1500);
  for (auto _ : state) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(bootloader().port());
    to.sin_addr.s_addr = htonl(0x7F000001);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
      state.SkipWithError("connect failed");
      ::close(fd);
      break;
    }
    bool failed = false;
    for (std::size_t block = 0; block < kBlocks && !failed; ++block) {
      failed = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size());
      pollfd ready{fd, POLLIN, 0};
      failed = failed || ::poll(&ready, 1, 5000) != 1 || !readExactly(fd, reply.data(), 2);
      const std::size_t length = (static_cast<std::size_t>(reply[0]) << 8) | static_cast<std::size_t>(reply[1]);
      failed = failed || !readExactly(fd, reply.data() + 2, length);
    }
    ::close(fd);
    if (failed) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  report(state);
}

BENCHMARK(program_ours)->Name("program_16MiB/ours")->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(program_peer)->Name("program_16MiB/peer")->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
