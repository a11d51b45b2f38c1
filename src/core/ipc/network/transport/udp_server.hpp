#pragma once
// A single-threaded, blocking UDP server: one IPv4 socket bound to a local
// address and port, served on the thread that calls run(), each datagram
// handed with its receive time and sender to the subclass. No receive
// thread, no channel, no events of its own.
//
// run() serves until close(), which may come from any thread (an exit
// hook), also before run() started; a blocked receive is woken by shutting
// the socket down, and the descriptor is released only once the serving
// thread has let go of it, so it can never be reused under a receive.
// Datagrams longer than the receive buffer are dropped and reported, never
// cut. Per-datagram failures are printed on the error stream once per
// distinct text, bounded per kind of failure (util::FailureKinds), so a
// flood cannot flood the console nor hide a new kind of failure; how many
// were left out for want of room is told when the server stops.
// Buffers are allocated at construction and belong to the serving thread.
// A server that asks for arrival times (stampsArrivals()) learns, while it
// handles a datagram, when the kernel received it (arrivalTime()), on the
// system clock that systemClockNow() reads.
//
//   class Echo final : public ProtoUdpServer { void onRequest(...) override; };
//   Echo server(std::nullopt, 16665);  server.run();  // until server.close()

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "core/ipc/network/transport/udp_socket.hpp"
#include "util/ip_address.hpp"
#include "util/repeat_error_tracker.hpp"
#include "wirelet/proto_sink.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::core::ipc::network {

class UdpServer {
 public:
  // The receive buffer: more than any UDP datagram over IPv4.
  static constexpr std::size_t kReceiveBufferSize = 2 * 1024 * 1024;
  // The socket's receive and send buffers, asked of the kernel.
  static constexpr int kSocketBufferSize = 2 * 1024 * 1024;
  // Distinct failure texts of one kind printed at most (util::FailureKinds);
  // later new ones of that kind are dropped.
  static constexpr std::size_t kMaxDistinctReports = util::FailureKinds::kMaxVariants;

  virtual ~UdpServer();
  UdpServer(const UdpServer&) = delete;
  UdpServer& operator=(const UdpServer&) = delete;

  // Prints "Starting UDP server on port: " and the port asked for, opens and
  // binds the socket, raises the thread to the highest priority and serves
  // until close(); then prints "Shutting down UDP server." and returns
  // (announcesBoundPort() moves the start line after the bind).
  // Opening or receiving failures print the same line and end with a
  // std::runtime_error whose nested cause is the IoError (the bind error
  // reads "UDP port P is not available (reason)"); a non-I/O error of
  // onReceive prints it too and passes unchanged. Called once per server.
  virtual void run();
  // Ends run() (also one not yet started) and releases the socket; any
  // thread, idempotent, never fails.
  virtual void close();

  // The bound port while serving, else 0.
  std::uint16_t getLocalPort() const { return localPort_.load(std::memory_order_acquire); }

 protected:
  // address absent: the wildcard address. Port 0 binds an ephemeral port;
  // IllegalArgumentError "port out of range:" and the port outside 0..65535.
  // Nothing is opened.
  UdpServer(std::optional<util::IpAddress> address, std::int32_t port,
            std::size_t receiveBufferSize = kReceiveBufferSize);

  // One datagram, on the serving thread. `datagram` lies in the receive
  // buffer and is valid until the call returns.
  virtual void onReceive(std::int64_t rxTime, const util::SocketAddress& sender,
                         std::span<const std::byte> datagram) = 0;
  // Whether run() prints its start line only once the socket is bound, with
  // the port bound (port 0 asks for any), and prints neither line when the
  // socket cannot be opened, so that the failure is all a caller reports.
  // The base announces the port asked for, before opening.
  virtual bool announcesBoundPort() const { return false; }
  // Whether the kernel is asked for each datagram's arrival time; the base
  // does not ask.
  virtual bool stampsArrivals() const { return false; }
  // The arrival of the datagram being handled, in nanoseconds of the system
  // clock since the epoch; -1 when the kernel gave none. Serving thread only.
  std::int64_t arrivalTime() const { return arrival_; }
  // The system clock as arrivalTime() reads it.
  static std::int64_t systemClockNow();
  // Whether a datagram from sender came from this server's own socket: the
  // bound port, from the bound address or, bound to the wildcard, from any
  // address of this host. An answer to it would be a request to itself.
  // Serving thread only; costs a socket only for a sender on the bound port.
  bool sentByItself(const util::SocketAddress& sender) const;
  // Called once before the socket is bound; the base allows broadcast.
  // IoError when an option is refused.
  virtual void initExtraOptions(UdpSocket& socket);

  // Sends one datagram through the server's socket; IoError when it is not sent.
  void send(std::span<const std::byte> datagram, const util::SocketAddress& destination);
  // Prints the error's message hierarchy on the error stream, the first time
  // that text occurs. Serving thread only.
  void reportFailure(const std::exception& error);
  // Prints text, whole lines, on the error stream under the same bound.
  // Serving thread only.
  void report(std::string text);

 private:
  // Opens and binds; false when close() came first.
  bool initialize();
  void serve();
  // Leaves the serving state; releases the socket when close() asked for it.
  void finish();

  const util::SocketAddress address_;  // to bind; wildcard when none was given
  const std::size_t receiveBufferSize_;
  std::unique_ptr<std::byte[]> receiveBuffer_;

  std::mutex socketMutex_;  // the descriptor's opening and release against close()
  UdpSocket socket_;
  bool serving_ = false;  // run() holds the descriptor; guarded by socketMutex_
  std::atomic<bool> closed_{false};
  std::atomic<std::uint16_t> localPort_{0};

  util::FailureKinds reported_;  // every failure text printed so far
  std::int64_t arrival_ = -1;    // of the datagram being handled
};

// A UdpServer that reads each datagram as a protocol request: one reusable
// ProtoSource over the received bytes (no copy) and one reusable ProtoSink
// over a 2 MiB send buffer, emptied before each request. The subclass
// decodes the request, writes a reply into the sink and sends it with
// sendSinkContents(). An IoError of onRequest (a malformed message among
// them) is printed on the error stream, once per distinct text, and the next
// datagram is served; any other error ends run(). Nothing is allocated per
// datagram. Source, sink and buffers belong to the serving thread: a
// subclass must not send from another one.
class ProtoUdpServer : public UdpServer {
 public:
  static constexpr std::size_t kSendBufferSize = 2 * 1024 * 1024;

 protected:
  ProtoUdpServer(std::optional<util::IpAddress> address, std::int32_t port,
                 std::size_t receiveBufferSize = kReceiveBufferSize);

  // One request: `request` reads the whole datagram (length prefix, header,
  // message), `response` is empty at the start of the send buffer.
  virtual void onRequest(std::int64_t rxTime, const util::SocketAddress& sender, wirelet::ProtoSource& request,
                         wirelet::ProtoSink& response) = 0;

  // Sends what was written into the response sink since it was last emptied
  // as one datagram; does not empty it. IoError when it is not sent.
  void sendSinkContents(const util::SocketAddress& destination);

 private:
  void onReceive(std::int64_t rxTime, const util::SocketAddress& sender,
                 std::span<const std::byte> datagram) final;

  wirelet::ProtoSource requestSource_;
  std::unique_ptr<std::byte[]> sendBuffer_;
  wirelet::ProtoSink responseSink_;
};

}  // namespace vaxo::core::ipc::network
