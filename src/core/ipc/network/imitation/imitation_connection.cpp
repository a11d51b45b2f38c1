/*
 * Answers outgoing frames in-process, as if a module stood at each destination. onEvent passes a
 * frame to serve, which decodes it, lets onRequest find or create the device for the destination
 * address, and publishes the encoded reply as an input event from that address. The messages,
 * headers, sink and reply buffer are members reused from event to event, so cleanUp follows each
 * one and serve clears what it decodes into.
 */
#include "core/ipc/network/imitation/imitation_connection.hpp"

#include <new>

#include "core/ipc/timestamp.hpp"
#include "protocol/frame_format.hpp"
#include "protocol/module_message.hpp"
#include "protocol/proto_encoder.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"

namespace vaxo::core::ipc::network {
namespace {

constexpr std::string_view kFailure = "Failed to answer an imitation request";

}  // namespace

std::size_t ImitationConnection::IpAddressHash::operator()(const util::IpAddress& address) const noexcept {
  // FNV-1a over the address bytes; v4 and v6 never compare equal anyway.
  std::size_t hash = 14695981039346656037ULL;
  for (const std::uint8_t byte : address.bytes()) {
    hash = (hash ^ byte) * 1099511628211ULL;
  }
  return hash;
}

ImitationConnection::ImitationConnection()
    : request_(std::make_unique<RootMessage>()),
      response_(std::make_unique<RootMessage>()),
      responseBytes_(std::make_unique<std::byte[]>(kResponseCapacity)) {
  // Set once here, as cleanUp resets the addresses of source_ but not its protocol.
  source_.setProtocol(device::handlers::MessageSource::Protocol::UDP);
}

ImitationConnection::~ImitationConnection() { dropped_.reportLeftOut(); }

void ImitationConnection::onEvent(events::OutputBytesEvent& event, std::int64_t, bool) {
  try {
    // Running out of memory is passed on to the caller after the cleanup. Other standard
    // exceptions are reported and end only this event, so the next request is still served.
    serve(event);
  } catch (const std::bad_alloc&) {
    cleanUp();
    throw;
  } catch (const std::exception& failure) {
    cleanUp();
    errors_.println(kFailure, failure);
    return;
  }
  cleanUp();
}

void ImitationConnection::serve(const events::OutputBytesEvent& event) {
  const std::optional<util::SocketAddress> destination = event.getDestination();
  if (!destination) throw util::NullArgumentError("Destination must not be null.");
  const std::span<const std::byte> array = event.getBytes();
  const std::int64_t offset = event.getOffset();
  const std::int64_t length = event.getLength();

  requestHeader_.clear();
  // The header is decoded on its own for the two sub-addresses; the full message is read below
  // from the same offset.
  decoder_.mergeDelimitedHeaderFrom(array, offset, length, requestHeader_);
  const std::int32_t requestedAt = requestHeader_.getDestSubAddress();
  const std::int32_t requestedBy = requestHeader_.getSourceSubAddress();
  // A request to all devices is answered as 0, the endpoint's own module; one to sub-address 5 is
  // answered as 5.
  const std::int32_t answeringAs = requestedAt == protocol::FrameFormat::kAllDevices ? 0 : requestedAt;

  request_->clear();
  response_->clear();
  decoder_.mergeDelimitedFrom(array, offset, length, *request_);

  // The device is given the sub-address as requested, not answeringAs, so it can still tell a
  // request to all devices from one to module 0.
  source_.setRemoteSubAddress(requestedBy)
      .setLocalSubAddress(requestedAt)
      .setRemoteAddress(destination)
      .setRxTimestamp(Timestamp::now());
  // Without an answer the method ends before a slot is claimed, so nothing is published.
  if (!onRequest(source_, *request_, *response_)) return;

  responseHeader_.clear();
  // The reply swaps the two ends: a request from 7 to 3 is answered from 3 to 7.
  responseHeader_.setSourceSubAddress(answeringAs);
  responseHeader_.setDestSubAddress(requestedBy);
  std::int32_t written = 0;
  {
    struct Release {
      wirelet::ProtoSink& sink;
      ~Release() { sink.clear(); }
    } release{sink_};
    sink_.setOutput(std::span<std::byte>(responseBytes_.get(), kResponseCapacity));
    // Encoding into the private buffer comes before the slot is claimed, so a failure here leaves
    // no slot to publish.
    written = protocol::ProtoEncoder::writeDelimitedTo(responseHeader_, *response_, sink_);
  }

  events::InputBytesEvent& slot = loadNextEvent();
  // A claimed slot is always published, or the ring would stall for good.
  try {
    slot.setBytes(std::span<const std::byte>(responseBytes_.get(), static_cast<std::size_t>(written)));
  } catch (...) {
    slot.setBytes(std::span<const std::byte>());
    slot.clearSource();
    publishNextEvent();
    throw;
  }
  slot.setSource(*destination);
  slot.setRxTimestamp(Timestamp::now());
  publishNextEvent();
}

bool ImitationConnection::onRequest(const device::handlers::BasicMessageSource& source, const RootMessage& request,
                                    RootMessage& response) {
  if (!source.remoteAddress()) throw util::NullArgumentError("Destination must not be null.");
  const util::SocketAddress& remote = *source.remoteAddress();
  // Checked before the lookup, so a dropped message does not create a device.
  if (protocol::isModuleMessage(request)) {
    std::string dropped = protocol::droppedModuleMessage(remote);
    if (dropped_.admit(dropped)) util::report::err(dropped);
    return false;
  }
  // Devices are keyed by IP address alone: requests to two ports of one address reach the same
  // device, built from whichever endpoint was asked first.
  auto found = devices_.find(remote.address());
  if (found == devices_.end() || found->second == nullptr) {
    // Made before it is stored: an address a module cannot stand for
    // (not IPv4) leaves no empty entry behind.
    auto device = device::ImitationDevice::forSocketAddress(remote);
    found = devices_.insert_or_assign(remote.address(), std::move(device)).first;
  }
  return found->second->handleMessage(source, request, response);
}

// Discards the devices with their state; pointers obtained from getDevice must not be used after
// this.
void ImitationConnection::onShutdown() { devices_.clear(); }

// Only looks up: null until a request to the address has created its device. The map keeps
// ownership.
device::ImitationDevice* ImitationConnection::getDevice(const util::IpAddress& address) const {
  const auto found = devices_.find(address);
  return found == devices_.end() ? nullptr : found->second.get();
}

void ImitationConnection::cleanUp() {
  sink_.clear();
  requestHeader_.clear();
  responseHeader_.clear();
  request_->clear();
  response_->clearQuick();
  source_.setRemoteAddress(std::nullopt).setRemoteSubAddress(0).setLocalSubAddress(0);
}

}  // namespace vaxo::core::ipc::network
