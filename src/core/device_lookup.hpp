#pragma once
// The broadcast lookup that finds the modules on the local network. It owns
// a channel group "lookup" with three channels, one datagram connection, the
// info request and the info decoder, wired so that each requestInfo leaves
// as one datagram per target and every answer that decodes as a module's
// info ends up in the registry of DeviceLookup:
//
//   output-bytes       infoRequest (caller's thread)  -> connection: one datagram each
//   input-bytes-info   connection (receive thread)    -> decoder: parse, no matching
//   info               decoder                        -> registry: add or update
//                                                     -> watch: one sender id, two addresses
//
// The registry merges every answer of one sender id into one device; the
// watch warns, once when the group shuts down, of the sender ids that
// answered from two addresses (two modules that share an id), naming the
// first one's two addresses and counting the rest, so none is merged
// silently.
//
// The lookup has no timing, retry or end of its own: callers set the
// targets, start the group once, request as often and as long as they
// like, read the registry and shut the group down once. Nothing runs and no
// socket is open before the group starts; requests published before that
// wait in the output ring (1024 datagrams) and leave at the start, and a
// request that would need more than the ring still holds then is refused
// (IllegalStateError) rather than left waiting for ever.
//
// The caller's thread builds the lookup, sets the targets, requests and
// reads the registry; the lookup's own threads (sending, receiving,
// decoding, registry) run between start and shutdown. setAddresses may be
// called from any thread. Destruction halts the threads first.
//
//   DeviceLookup lookup(ConnectionFactory::UDP);
//   lookup.setAddresses(broadcastAddresses);
//   lookup.getChannels().startAll();
//   for (int i = 0; i < 10; ++i) { lookup.requestInfo(); sleep(50ms); }
//   auto devices = lookup.getRegistry().getDevicesSorted();
//   lookup.getChannels().shutdownAll();

#include <cstdint>
#include <memory>
#include <span>

#include "core/ipc/behavior/device_registry.hpp"
#include "core/ipc/channels.hpp"
#include "core/ipc/events/bytes_event.hpp"
#include "core/ipc/events/info_event.hpp"
#include "core/ipc/network/connection.hpp"
#include "core/ipc/network/device_address.hpp"
#include "core/ipc/network/reconnecting_udp_unbound_nio.hpp"
#include "core/ipc/network/socket_wrapper.hpp"
#include "core/ipc/protobuf/feedback_poller.hpp"
#include "core/ipc/protobuf/info_decoder.hpp"
#include "core/messages/nano/nano_info.hpp"
#include "core/messages/simple/simple_records.hpp"
#include "core/sender_id_watch.hpp"
#include "util/ip_address.hpp"

namespace vaxo::core {

class AbstractDeviceLookup {
 public:
  using InfoRecord = messages::simple::SimpleInfo;
  using InfoEvent = ipc::events::InfoEvent<InfoRecord>;
  // UDP: a SocketWrapper over a ReconnectingUdpUnboundNio; Imitation: an
  // ImitationConnection to in-process simulated modules.
  using Connection = ipc::network::Connection<ipc::events::OutputBytesEvent, ipc::events::InputBytesEvent>;

  struct Options {
    // The port the modules listen on; tests pick a free one.
    std::uint16_t port = ipc::network::DeviceAddress::kDefaultPort;
    // The socket's options (local bind address, system calls).
    ipc::network::ReconnectingUdpUnboundNio::Options socket{};
  };

  AbstractDeviceLookup(const AbstractDeviceLookup&) = delete;
  AbstractDeviceLookup& operator=(const AbstractDeviceLookup&) = delete;
  virtual ~AbstractDeviceLookup();

  // Every IPv4 address becomes one target on the lookup port with the
  // all-devices sub-address 16383, in order and each once; other addresses
  // are skipped. Replaces the previous targets as a whole; before or after
  // the start.
  void setAddresses(std::span<const util::IpAddress> addresses);

  // Publishes the info request once to every current target (nothing
  // without targets); waits while the output ring is full, or before the
  // start fails with IllegalStateError when it would have to.
  void requestInfo();

  // The group; started once with startAll and shut down at most once with
  // shutdownAll by the caller.
  ipc::Channels& getChannels() { return *channels_; }

  std::uint16_t getPort() const { return port_; }
  ipc::protobuf::FeedbackPoller& getInfoRequest() { return *infoRequest_; }
  Connection& getConnection() { return *connection_; }

 protected:
  // IllegalStateError "Output channel is already set." for an info request
  // that has one.
  AbstractDeviceLookup(const ipc::network::ConnectionFactory& connectionFactory,
                       std::unique_ptr<ipc::protobuf::FeedbackPoller> infoRequest, const Options& options);

  ipc::Channel<InfoEvent>& getInfoChannel() { return *infoChannel_; }
  // Halts and joins the group's threads if they run; for derived
  // destructors, before the subscribers they own go away.
  void haltChannels();

 private:
  const ipc::network::ConnectionFactory connectionFactory_;
  const std::uint16_t port_;
  std::unique_ptr<ipc::protobuf::FeedbackPoller> infoRequest_;
  ipc::protobuf::InfoDecoder<messages::nano::NanoInfo, InfoRecord> decoder_;
  std::unique_ptr<Connection> connection_;
  // Declared last: destroyed first, so its threads stop before the
  // subscribers above go away.
  std::unique_ptr<ipc::Channels> channels_;
  ipc::Channel<ipc::events::OutputBytesEvent>* outputChannel_;
  ipc::Channel<ipc::events::InputBytesEvent>* inputChannel_;
  ipc::Channel<InfoEvent>* infoChannel_;
};

class DeviceLookup final : public AbstractDeviceLookup {
 public:
  using Registry = ipc::behavior::DeviceRegistry<InfoRecord>;
  using Device = Registry::Entry;

  explicit DeviceLookup(const ipc::network::ConnectionFactory& connectionFactory, const Options& options = {});
  ~DeviceLookup() override;

  // What was found: all devices sorted, or one by MAC address, serial
  // number, or family and name (each waits for it, Registry).
  Registry& getRegistry() { return registry_; }
  const SenderIdWatch& getSenderIdWatch() const { return watch_; }

 private:
  Registry registry_;
  SenderIdWatch watch_;
};

}  // namespace vaxo::core
