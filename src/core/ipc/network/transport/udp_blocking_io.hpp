#pragma once
// A connection over one blocking IPv4 datagram socket bound to a fixed local
// port: a receive thread of its own ("UdpBlockingIO", priority 9) publishes
// every datagram as an InputBytesEvent into the output channel, and onEvent
// sends each outgoing frame from the same socket, so answers leave from the
// bound port. Broadcast is allowed; send and receive buffers are 192000
// bytes; the receive blocks in the kernel with no timeout and no polling.
//
// Lifecycle: onStart opens and binds the socket on the caller's thread (a
// port that cannot be bound is an IoError there, not a silent dead thread)
// and then starts the receive thread. onShutdown, also run by the
// destructor, stops it: the blocked receive is woken by shutting the socket
// down, the thread is joined, and only then is the descriptor closed, so no
// send or receive ever sees a descriptor number that was reused. There is
// no restart; an ended connection stays ended and drops what it is given.
//
// Receive path: nothing is allocated per datagram (one 1500-byte buffer,
// preallocated ring slots). A datagram longer than 1500 bytes is detected,
// dropped and counted, never published cut; the first is reported, the
// count in one line as the thread ends (DroppedDatagrams). A receive error ends
// the thread with a report on standard error and closes the socket; sends
// are dropped after that.
//
// Threads: onEvent may run on any one thread at a time while the receive
// thread is blocked (the socket is shared, nothing else is); the receive
// thread is the only producer this connection adds to its output channel.
//
//   UdpBlockingIO io(16660);
//   io.publishOn(inputBytes);
//   io.onStart();             // IoError when the port is taken
//   io.onEvent(reply, 0, true);

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/ipc/abstract_publisher.hpp"
#include "core/ipc/events/bytes_event.hpp"
#include "core/ipc/network/connection.hpp"
#include "core/ipc/network/datagram_system.hpp"
#include "core/ipc/network/dropped_datagrams.hpp"
#include "util/ip_address.hpp"
#include "util/repeat_error_tracker.hpp"

namespace vaxo::core::ipc::network {

class UdpBlockingIO final : public AbstractPublisher<events::InputBytesEvent>,
                            public Connection<events::OutputBytesEvent, events::InputBytesEvent> {
 public:
  static constexpr std::size_t kMaxDatagramSize = events::BytesEvent::kDatagramCapacity;
  static constexpr int kSocketBufferSize = 192000;
  static constexpr std::string_view kThreadName = "UdpBlockingIO";

  struct Options {
    // Local address to bind; the wildcard unless a test keeps to loopback.
    util::IpAddress bindAddress{};
    // The operating-system calls (a test may make some fail).
    DatagramSystem* system = &DatagramSystem::posix();
  };

  // IllegalArgumentError (without text) for a port outside 1..65535.
  explicit UdpBlockingIO(std::int32_t localPort);
  UdpBlockingIO(std::int32_t localPort, Options options);
  ~UdpBlockingIO() override;
  UdpBlockingIO(const UdpBlockingIO&) = delete;
  UdpBlockingIO& operator=(const UdpBlockingIO&) = delete;

  // IoError "UDP port <port> is not available (<reason>)" when the socket
  // cannot be bound, "Failed to open UDP socket (<reason>)" when it cannot
  // be opened or configured; IllegalStateError on a second call. After
  // onShutdown it does nothing.
  void onStart() override;
  // Sends the event's content as one datagram to its destination. Dropped
  // without a word while not receiving; NullArgumentError "Destination must
  // not be null." and IoError for a failed send otherwise. The event is
  // left as it was.
  void onEvent(events::OutputBytesEvent& event, std::int64_t sequence, bool endOfBatch) override;
  // Stops receiving, joins the receive thread and closes the socket; from
  // any thread, idempotent. On the receive thread itself it only stops, and
  // the thread closes the socket as it ends.
  void onShutdown() override;

  bool isRunning() const { return running_.load(std::memory_order_acquire); }
  std::int32_t getLocalPort() const { return localPort_; }
  // Datagrams dropped for being longer than kMaxDatagramSize.
  std::uint64_t getDroppedOversize() const { return droppedOversize_.count(); }

 private:
  // Opens, configures and binds; the descriptor or -errno, with `what` set
  // to the step that failed.
  int openSocket(std::string_view& what);
  void run(std::int32_t priority);
  void receiveLoop();
  void deliver(const util::SocketAddress& source, std::size_t length);
  void closeSocket();

  const std::int32_t localPort_;
  const Options options_;

  // The descriptor, -1 when there is none. Shut down under the shared lock,
  // closed under the exclusive one; senders send under the shared lock.
  mutable std::shared_mutex socketLock_;
  int socket_ = -1;

  // True while the receive thread is in its loop; senders test it first.
  std::atomic<bool> running_{false};
  std::mutex stateMutex_;  // serialises onStart and onShutdown; guards started_ and stopped_
  bool started_ = false;
  bool stopped_ = false;

  DroppedDatagrams droppedOversize_{kMaxDatagramSize};
  util::RepeatErrorTracker errors_;  // receive thread only

  alignas(64) std::byte receiveBuffer_[kMaxDatagramSize];
  std::jthread receiver_;
};

}  // namespace vaxo::core::ipc::network
