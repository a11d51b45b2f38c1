#include "core/ipc/protobuf/feedback_poller.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "core/ipc/timestamp.hpp"
#include "util/errors.hpp"

namespace vaxo::core::ipc::protobuf {
namespace {

// Length prefix plus the largest destination header.
constexpr std::int64_t kFrameOverhead = 2 + 3;

// The slots a claim could take now without waiting for a subscriber; a
// channel that nobody holds back never waits.
std::int64_t freeSlots(const ChannelBase& channel) {
  const std::int64_t cursor = channel.getCursor();
  std::int64_t slowest = cursor;
  bool held = false;
  for (std::size_t i = 0; i < channel.getSubscriberCount(); ++i) {
    if (!channel.isGating(i)) continue;
    held = true;
    slowest = std::min(slowest, channel.getProgress(i));
  }
  if (!held) return std::numeric_limits<std::int64_t>::max();
  return channel.getRingSize() - (cursor - slowest);
}

}  // namespace

std::unique_ptr<FeedbackPoller> FeedbackPoller::newInfoRequest() {
  auto poller = std::make_unique<FeedbackPoller>();
  constexpr std::int32_t kEthernetInfo = 1;  // EthernetInfo.RequestType.INFO
  poller->request_.setRequestEthernetInfo(kEthernetInfo)
      .setRequestFeedback(true)
      .setRequestCommand(true)
      .setRequestSettings(true)
      .setRequestModuleState(true)
      .setRequestFirmwareInfo(true)
      .setRequestHardwareInfo(true);
  return poller;
}

FeedbackPoller::FeedbackPoller() : addresses_(std::make_shared<const Addresses>()) {}

void FeedbackPoller::setAddresses(Addresses addresses) {
  auto replacement = std::make_shared<const Addresses>(std::move(addresses));
  std::lock_guard<std::mutex> lock(addressesLock_);
  addresses_ = std::move(replacement);
}

std::shared_ptr<const FeedbackPoller::Addresses> FeedbackPoller::getAddresses() const {
  std::lock_guard<std::mutex> lock(addressesLock_);
  return addresses_;
}

void FeedbackPoller::requestNow(std::span<const network::DeviceAddress> destinations) {
  if (destinations.empty()) return;
  Channel<events::OutputBytesEvent>& channel = output();
  // Before the start no subscriber frees a slot, so a claim beyond the free
  // ones would wait for ever: such a call is refused whole.
  if (!channel.isStarted()) {
    const std::int64_t room = freeSlots(channel);
    if (static_cast<std::int64_t>(destinations.size()) > room) {
      throw util::IllegalStateError(
          fmt::format("Channel {} has not started and cannot take this request before it does (slots needed: {}, "
                      "free: {})",
                      channel.getName(), destinations.size(), std::max<std::int64_t>(room, 0)));
    }
  }
  const std::int64_t now = Timestamp::now();
  // Sized with the echo it is about to carry, whose values take at most
  // their full varint length.
  request_.getMutableEcho().setTxTime(static_cast<std::uint64_t>(now)).setSequenceNumber(
      static_cast<std::uint64_t>(sequenceCounter_));
  if (request_.getSerializedSize() + kFrameOverhead > static_cast<std::int64_t>(events::BytesEvent::kDatagramCapacity)) {
    throw util::IllegalArgumentError("Message does not fit into buffer");
  }
  ++sequenceCounter_;

  const auto ringSize = static_cast<std::size_t>(channel.getRingSize());
  const events::OutputBytesEvent* last = nullptr;
  std::int32_t lastSubAddress = -1;
  for (std::size_t first = 0; first < destinations.size(); first += ringSize) {
    const std::size_t count = std::min(ringSize, destinations.size() - first);
    const std::int64_t hi = channel.next(static_cast<std::int32_t>(count));
    const std::int64_t lo = hi - static_cast<std::int64_t>(count) + 1;
    // Claimed slots are always published, or the ring would stall.
    std::size_t filled = 0;
    try {
      for (; filled < count; ++filled) {
        const network::DeviceAddress& address = destinations[first + filled];
        events::OutputBytesEvent& slot = channel.get(hi - static_cast<std::int64_t>(filled));
        slot.setDestination(address.getSocketAddress());
        slot.setTimestamp(now);
        if (last != nullptr && address.getSubAddress() == lastSubAddress) {
          slot.setBytes(last->getContent());
        } else {
          request_.getMutableEcho().setTxTime(static_cast<std::uint64_t>(now));
          const std::span<std::byte> bytes = slot.getBytes();
          const std::int32_t written = encoder_.writeDelimitedTo(bytes, static_cast<std::int32_t>(bytes.size()),
                                                                 address.getSubAddress(), request_);
          slot.setBytesSize(written);
          lastSubAddress = address.getSubAddress();
        }
        last = &slot;
      }
    } catch (...) {
      for (std::size_t i = filled; i < count; ++i) {
        events::OutputBytesEvent& slot = channel.get(hi - static_cast<std::int64_t>(i));
        slot.clearDestination();
        slot.setBytesSize(0);
      }
      channel.publish(lo, hi);
      throw;
    }
    channel.publish(lo, hi);
    // The next piece may refill the slot remembered here.
    last = nullptr;
  }
}

}  // namespace vaxo::core::ipc::protobuf
