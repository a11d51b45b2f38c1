#pragma once
// The three kinds of channel of the device backbone, made in an aggregator
// and registered there in the order they are made, which is the order in
// which its shutdown drains them:
//
//   factory             name                       slots  producers  slot
//   newOutputBytes      <aggregator>-output-bytes   1024  multiple   OutputBytesEvent, 1500 bytes
//   newInfoInputBytes   <aggregator>-input-bytes-info 4096 single    InputBytesEvent of type Info, 1500 bytes
//   newInfo             <aggregator>-info            512  single     InfoEvent owning a fresh record
//
// Every slot is allocated here, once. The channels have no subscribers yet;
// the caller adds them and binds the publishers before startAll. Called by
// the thread that builds the machinery.
//
//   auto channels = Channels::newAggregator("lookup");
//   auto& out = StandardChannels::newOutputBytes(*channels);

#include "core/ipc/channels.hpp"
#include "core/ipc/events/bytes_event.hpp"
#include "core/ipc/events/info_event.hpp"

namespace vaxo::core::ipc::events {

class StandardChannels {
 public:
  static constexpr std::int32_t kOutputBytesSlots = 1024;
  static constexpr std::int32_t kInputBytesSlots = 4096;
  static constexpr std::int32_t kInfoSlots = 512;

  static Channel<events::OutputBytesEvent>& newOutputBytes(Channels& channels) {
    return channels.newChannel<events::OutputBytesEvent>("output-bytes", kOutputBytesSlots, ProducerType::MULTI,
                                                         &events::OutputBytesEvent::newSlot);
  }

  static Channel<events::InputBytesEvent>& newInfoInputBytes(Channels& channels) {
    return channels.newChannel<events::InputBytesEvent>("input-bytes-info", kInputBytesSlots, ProducerType::SINGLE,
                                                        &events::InputBytesEvent::newInfoSlot);
  }

  template <events::InfoRecord Record>
  static Channel<events::InfoEvent<Record>>& newInfo(Channels& channels) {
    return channels.newChannel<events::InfoEvent<Record>>(
        "info", kInfoSlots, ProducerType::SINGLE, [] { return std::make_unique<events::InfoEvent<Record>>(); });
  }

  StandardChannels() = delete;
};

}  // namespace vaxo::core::ipc::events
