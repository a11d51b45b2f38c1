#pragma once
// A connection to one module that sends it a request at a fixed rate,
// decodes every datagram that comes back itself and hands each decoded
// reply to a listener; besides, fire-and-forget sends over the same socket
// and two blocking acknowledged exchanges on throw-away sockets.
//
// Channel group "ContinuousPollingConnection":
//   output-bytes       poll thread and callers -> socket: one datagram each
//   input-bytes-info   socket (receive thread)  -> dispatcher: decode, listener
//
// The request starts as a feedback request; the poll task sends it with an
// echo (sequence number counting from 0, transmit time now) at the rate set
// with getPollTask().setFrequency (0 stops; it may tick before start, the
// frames then wait in the ring). Every datagram that parses is handed over
// on the dispatcher thread, one at a time in arrival order, unmatched to
// any request: as the view to the view listener, whose default passes the
// view's root message to the message listener. The view and its message
// are valid during the call only and are cleared after it. A datagram that
// does not parse is reported by the view (once per distinct cause) and
// dropped; a listener's error is printed as its cause chain and the next
// datagram goes on.
//
// Frames are encoded straight into the output ring by a per-thread encoder:
// nothing is allocated per tick or per datagram. send checks the frame
// before it claims a slot, so a frame that cannot be sent ("Message does
// not fit into buffer") never holds up the ring; publish, given a slot the
// caller claimed, publishes it empty on failure.
//
// Sends are safe from any thread; the request, the listeners and the rate
// are plain members, set by the owner before the first tick and reply.
// Listeners are borrowed and must outlive the connection's threads.
// Destruction shuts the connection down.
//
//   RawPollingConnection connection(device);
//   connection.setMessageListener(printer);
//   connection.start().getPollTask().setFrequency(100);
//   ...
//   connection.shutdown();

#include <cstdint>
#include <memory>

#include "core/ipc/channels.hpp"
#include "core/ipc/event_subscriber.hpp"
#include "core/ipc/events/bytes_event.hpp"
#include "core/ipc/network/device_address.hpp"
#include "core/ipc/network/reconnecting_udp_unbound_nio.hpp"
#include "core/ipc/network/socket_wrapper.hpp"
#include "core/messages/nano/nano_info.hpp"
#include "core/scheduling/periodic_task.hpp"
#include "protocol/protos/core/root_message.hpp"

namespace vaxo::gui::tools::config::util {

class RawPollingConnection {
 public:
  using DeviceAddress = core::ipc::network::DeviceAddress;
  using RootMessage = protocol::protos::core::RootMessage;
  using NanoInfo = core::messages::nano::NanoInfo;
  using OutputChannel = core::ipc::Channel<core::ipc::events::OutputBytesEvent>;

  static constexpr std::int32_t kPollPriority = 10;

  struct Options {
    // The socket's options (local bind address, system calls).
    core::ipc::network::ReconnectingUdpUnboundNio::Options socket{};
  };

  explicit RawPollingConnection(const DeviceAddress& device);
  RawPollingConnection(const DeviceAddress& device, const Options& options);
  RawPollingConnection(const RawPollingConnection&) = delete;
  RawPollingConnection& operator=(const RawPollingConnection&) = delete;
  ~RawPollingConnection();

  const DeviceAddress& getDevice() const { return device_; }
  core::scheduling::PeriodicTask& getPollTask() { return *pollTask_; }
  // The periodic request, to change before the ticks begin.
  RootMessage& getRequest() { return request_; }
  void setMessageListener(core::ipc::EventSubscriber<RootMessage>& listener) { messageListener_ = &listener; }
  void setViewListener(core::ipc::EventSubscriber<NanoInfo>& listener) { viewListener_ = &listener; }

  // Starts the channel group. IllegalStateError "Connection was already
  // started" on a started connection; a shut-down one is refused by the
  // group ("Channels can not be started more than once.").
  RawPollingConnection& start();
  // Stops the poll task and, if started, the channel group (rings drain,
  // socket closes). Again, or without start: stops the poll task only.
  void shutdown();
  bool isStarted() const { return started_; }

  // One frame of the message for the address. IllegalArgumentError "Message
  // does not fit into buffer" before any slot is claimed.
  void send(const DeviceAddress& address, const RootMessage& message);
  // Fills the output slot `sequence` the caller claimed with one frame and
  // publishes it; on failure publishes it empty and rethrows.
  void publish(std::int64_t sequence, const DeviceAddress& address, const RootMessage& message);
  OutputChannel& getOutputChannel() { return *outputChannel_; }

  // One acknowledged exchange on a throw-away socket (the message gains an
  // echo when it has none): the reply, or null when none came.
  // IllegalStateError "Failed to set the desired configuration" followed by
  // "\n* <reason>" per reason when the reply reports a failed motor-driver
  // configuration; an I/O failure as std::runtime_error with it nested.
  static std::unique_ptr<RootMessage> sendGuaranteed(const DeviceAddress& address, RootMessage& message);
  // The acknowledged info request; the reply as a view of its own.
  // vaxo::util::IoError "No response from <address>" when none came; an I/O
  // failure as above.
  static std::unique_ptr<NanoInfo> requestInfo(const DeviceAddress& address);

  // The sequence number the next tick sends.
  std::int64_t getNextSequenceNumber() const { return nextSequenceNumber_; }

 private:
  using Connection = core::ipc::network::SocketWrapper<core::ipc::events::OutputBytesEvent,
                                                       core::ipc::events::InputBytesEvent>;

  class Dispatcher final : public core::ipc::EventSubscriber<core::ipc::events::InputBytesEvent> {
   public:
    explicit Dispatcher(RawPollingConnection& owner) : owner_(owner) {}
    void onEvent(core::ipc::events::InputBytesEvent& event, std::int64_t sequence, bool endOfBatch) override;

   private:
    RawPollingConnection& owner_;
  };

  class DefaultViewListener final : public core::ipc::EventSubscriber<NanoInfo> {
   public:
    explicit DefaultViewListener(RawPollingConnection& owner) : owner_(owner) {}
    void onEvent(NanoInfo& view, std::int64_t sequence, bool endOfBatch) override;

   private:
    RawPollingConnection& owner_;
  };

  class IgnoringMessageListener final : public core::ipc::EventSubscriber<RootMessage> {
   public:
    void onEvent(RootMessage&, std::int64_t, bool) override {}
  };

  void poll();

  const DeviceAddress device_;
  NanoInfo view_;        // every reply is decoded into it; dispatcher thread only
  RootMessage request_;  // the periodic request; poll thread once ticking
  std::unique_ptr<Connection> connection_;
  Dispatcher dispatcher_{*this};
  DefaultViewListener defaultViewListener_{*this};
  IgnoringMessageListener ignoringMessageListener_;
  core::ipc::EventSubscriber<RootMessage>* messageListener_ = &ignoringMessageListener_;
  core::ipc::EventSubscriber<NanoInfo>* viewListener_ = &defaultViewListener_;
  std::int64_t nextSequenceNumber_ = 0;  // poll thread only
  bool started_ = false;                 // owner's thread only
  // Destroyed before the members above: its threads use them.
  std::unique_ptr<core::ipc::Channels> channels_;
  OutputChannel* outputChannel_ = nullptr;
  core::ipc::Channel<core::ipc::events::InputBytesEvent>* inputChannel_ = nullptr;
  // Destroyed first: its worker sends through the channels.
  std::unique_ptr<core::scheduling::PeriodicTask> pollTask_;
};

}  // namespace vaxo::gui::tools::config::util
