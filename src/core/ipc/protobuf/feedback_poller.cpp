#include "core/ipc/protobuf/feedback_poller.hpp"

#include <algorithm>

#include "core/ipc/timestamp.hpp"
#include "core/util/errors.hpp"

namespace vaxo::core::ipc::protobuf {
namespace {

// Length prefix plus the largest destination header.
constexpr std::int64_t kFrameOverhead = 2 + 3;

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
        const std::size_t i = filled;
      const network::DeviceAddress& address = destinations[first + i];
      events::OutputBytesEvent& slot = channel.get(hi - static_cast<std::int64_t>(i));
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
