#pragma once
// The socket under every datagram connection to the modules: an IPv4 UDP
// socket on an ephemeral port (modules answer to that port), broadcast
// allowed, with one receive thread that hands each datagram to the receive
// handler.
//
// start() opens the socket on the caller's thread, so a frame sent right
// after start already goes out, and raises the caller (the "output-bytes"
// consumer, which sends) to the fast-path priority; the receive thread
// "ReconnectingUdpUnboundNio" runs at the same priority. When the socket
// fails while it should run, the receive thread opens a fresh one on the
// same port number, up to 10 times 100 ms apart ("Reconnecting UDP
// socket"), so modules that answer to the old port are still heard.
//
// Receive path: nothing is allocated per datagram (one 1500-byte buffer);
// a datagram longer than that is detected and dropped, never cut; the first
// is reported, the rest counted and told in one line as the thread ends
// (DroppedDatagrams).
// A failure of the handler is reported once per distinct text and the
// datagram dropped. Send failures are reported on standard error (a
// repeated one only once) and never reach the sender.
//
// close() stops the thread by shutting the socket down (a blocked receive
// does not end on close alone), joins it, and then the descriptor is
// closed. The descriptor is only ever closed while no send can use it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "core/ipc/network/datagram_system.hpp"
#include "core/ipc/network/dropped_datagrams.hpp"
#include "core/ipc/network/network_socket.hpp"

namespace vaxo::core::ipc::network {

class ReconnectingUdpUnboundNio final : public NetworkSocket {
 public:
  static constexpr int kSocketBufferSize = 192000;
  static constexpr std::size_t kMaxDatagramSize = 1500;
  static constexpr int kReconnectAttempts = 10;
  static constexpr std::string_view kThreadName = "ReconnectingUdpUnboundNio";
  // Distinct handler-failure texts remembered; later new ones are dropped.
  static constexpr std::size_t kMaxDistinctReports = 1024;

  struct Options {
    // Local address to bind; the wildcard unless a test keeps to loopback.
    util::IpAddress bindAddress{};
    // The operating-system calls (a test may make some fail).
    DatagramSystem* system = &DatagramSystem::posix();
    std::chrono::milliseconds reconnectPause{100};
    // IP type of service of every socket opened.
    int trafficClass = 0;
  };

  ReconnectingUdpUnboundNio();
  explicit ReconnectingUdpUnboundNio(Options options);
  ReconnectingUdpUnboundNio(const ReconnectingUdpUnboundNio&) = delete;
  ReconnectingUdpUnboundNio& operator=(const ReconnectingUdpUnboundNio&) = delete;
  ~ReconnectingUdpUnboundNio() override;

  void setReceiveHandler(ReceiveHandler* handler) override;
  // IllegalStateError on a second call. A socket that cannot be opened is
  // reported ("Failed to open channel: ...") and stays ended: sends drop.
  void start() override;
  void send(std::span<const std::byte> data, const util::SocketAddress& destination) override;
  void close() override;

  bool isRunning() const { return running_.load(); }
  // The bound port; 0 before start.
  std::uint16_t getLocalPort() const { return localPort_.load(); }
  // Datagrams dropped for being longer than kMaxDatagramSize.
  std::uint64_t getDroppedOversize() const { return droppedOversize_.count(); }

 private:
  // Opens, configures and binds a socket on the port (0: any). Returns the
  // descriptor or -errno.
  int openChannel(std::uint16_t port);
  void run(std::int32_t priority);
  bool tryReconnect(int attempts);
  bool tryReconnectOnce();
  void deliver(const util::SocketAddress& source, std::size_t length);
  void reportOnce(std::string line);
  void reportSendError(int error);

  const Options options_;
  ReceiveHandler* receiveHandler_ = nullptr;

  // The open descriptor, -1 when there is none. Replaced and closed only by
  // the receive thread under the exclusive lock; senders hold it shared.
  mutable std::shared_mutex channelLock_;
  int channel_ = -1;
  std::atomic<std::uint16_t> localPort_{0};

  // True while the receive thread should go on; the only stop signal.
  std::atomic<bool> running_{false};
  // Set by close; ends reconnect pauses at once.
  std::mutex stateMutex_;
  std::condition_variable closedSignal_;
  bool closed_ = false;
  bool started_ = false;

  std::mutex sendErrorMutex_;
  std::string lastSendError_;  // the send-error line printed last

  // Handler-failure lines printed so far; receive thread only.
  std::unordered_set<std::string> reported_;
  DroppedDatagrams droppedOversize_{kMaxDatagramSize};

  alignas(64) std::byte receiveBuffer_[kMaxDatagramSize];
  std::jthread receiver_;
};

}  // namespace vaxo::core::ipc::network
