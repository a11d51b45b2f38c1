#pragma once
// The connection that drives a NetworkSocket: every outgoing event is sent
// as one datagram to its destination, straight from the event's bytes, and
// every received datagram is copied into the next slot of the output
// channel (one producer: the socket's receive thread). Nothing is
// allocated per datagram in either direction.
//
// Wiring: make the socket and the wrapper over it, publishOn the owner's
// input channel, subscribe the wrapper to the owner's "output-bytes"
// channel, start the owner's aggregator. onStart starts the socket and
// onShutdown closes it (joining its receive thread), both on the
// output-bytes consumer thread; each send is made by the thread that
// publishes the event (runsOnPublisher), without a hop. An event without
// destination is reported once ("Destination must not be null.") and
// dropped; the connection goes on.

#include <memory>
#include <string_view>

#include "core/ipc/abstract_publisher.hpp"
#include "core/ipc/network/connection.hpp"
#include "core/ipc/network/network_socket.hpp"
#include "core/ipc/timestamp.hpp"
#include "util/report.hpp"

namespace vaxo::core::ipc::network {

template <OutgoingDatagram Out, IncomingDatagram In>
class SocketWrapper final : public AbstractPublisher<In>, public Connection<Out, In> {
 public:
  static constexpr std::string_view kMissingDestination = "Destination must not be null.";

  explicit SocketWrapper(std::unique_ptr<NetworkSocket> socket) : socket_(std::move(socket)), receiver_(*this) {}
  ~SocketWrapper() override {
    if (socket_) socket_->close();
  }

  void onStart() override {
    socket_->setReceiveHandler(&receiver_);
    socket_->start();
  }

  void onEvent(Out& event, std::int64_t, bool) override {
    const auto destination = event.getDestination();
    if (!destination) {
      if (!reportedMissingDestination_) {
        reportedMissingDestination_ = true;
        util::report::err(std::string(kMissingDestination) + "\n");
      }
      return;
    }
    socket_->send(event.getContent(), *destination);
  }

  void onShutdown() override {
    if (socket_) socket_->close();
  }

  // A send is one system call that does not wait: the publisher makes it.
  bool runsOnPublisher() const override { return true; }

  NetworkSocket& getSocket() { return *socket_; }

 private:
  class Receiver final : public NetworkSocket::ReceiveHandler {
   public:
    explicit Receiver(SocketWrapper& owner) : owner_(owner) {}
    void onReceive(std::int64_t rxTimestamp, const util::SocketAddress& source,
                   std::span<const std::byte> data) override {
      In& slot = owner_.loadNextEvent();
      // A claimed slot is always published, or the ring would stall.
      try {
        slot.setBytes(data);
      } catch (...) {
        slot.setBytes(std::span<const std::byte>());
        owner_.publishNextEvent();
        throw;
      }
      slot.setRxTimestamp(rxTimestamp);
      slot.setSource(source);
      owner_.publishNextEvent();
    }

   private:
    SocketWrapper& owner_;
  };

  std::unique_ptr<NetworkSocket> socket_;  // the transport, never replaced
  Receiver receiver_;
  bool reportedMissingDestination_ = false;  // consumer thread only
};

}  // namespace vaxo::core::ipc::network
