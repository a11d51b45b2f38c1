#pragma once
// The decoder of the discovery path: a subscriber of an "input-bytes-info"
// channel that turns every datagram whose frame parses into one InfoEvent
// on an "info" channel, without matching it to any request. The event's
// source is the datagram's socket address with the source sub-address of
// its frame.
//
// View and Record are the info view that datagrams are parsed into (it
// reports an unusable datagram once per distinct cause and refuses it) and
// the record each slot holds (the plain info record in the program). A
// failure while copying into the slot, or any other failure of one
// datagram, is reported once per distinct text and the datagram dropped:
// the slot then goes out marked incomplete, which the registry skips, and
// the decoder goes on. Nothing is allocated per datagram.
//
// Runs on the thread that publishes the datagram (runsOnPublisher), one
// datagram at a time; it is the only producer of its info channel.

#include <concepts>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>

#include "core/ipc/abstract_publisher.hpp"
#include "core/ipc/events/bytes_event.hpp"
#include "core/ipc/events/info_event.hpp"
#include "util/errors.hpp"
#include "util/repeat_error_tracker.hpp"
#include "util/socket_addresses.hpp"

namespace vaxo::core::ipc::protobuf {

template <typename V>
concept InfoView = std::default_initializable<V> && requires(V& view, std::int64_t time, std::span<const std::byte> bytes) {
  { view.parseFrom(time, bytes) } -> std::convertible_to<bool>;
  view.clear();
};

template <InfoView View, events::InfoRecord Record>
  requires requires(Record& record, const View& view) { record.copyFrom(view); }
class InfoDecoder final : public AbstractTransformer<events::InputBytesEvent, events::InfoEvent<Record>> {
 public:
  static constexpr std::string_view kDropped = "Dropped an incoming info message";

  void onEvent(events::InputBytesEvent& event, std::int64_t, bool) override {
    bool parsed = false;
    try {
      parsed = view_.parseFrom(event.getRxTimestamp(), event.getContent());
    } catch (const std::exception& error) {
      errors_.println(kDropped, error);
    }
    if (!parsed) {
      view_.clear();
      return;
    }
    // A frame whose header cannot be read is no module of sub-address 0.
    const std::optional<std::int32_t> subAddress = event.readSourceSubAddress();
    if (!subAddress) {
      errors_.println(kDropped, util::IllegalArgumentError("the frame header cannot be read"));
      view_.clear();
      return;
    }
    events::InfoEvent<Record>& slot = this->loadNextEvent();
    try {
      slot.setComplete(false);
      slot.getInfo().copyFrom(view_);
      const util::SocketAddress source = event.getSource().value_or(util::SocketAddresses::ANY_ADDRESS);
      slot.setSource(network::DeviceAddress(source, *subAddress & network::DeviceAddress::kMaxSubAddress));
      slot.setComplete(true);
    } catch (const std::exception& error) {
      errors_.println(kDropped, error);
    }
    this->publishNextEvent();
    view_.clear();
  }

  // Decoding a datagram takes microseconds and never waits, so the
  // receive thread does it as it publishes.
  bool runsOnPublisher() const override { return true; }

    View& getView() { return view_; }

 private:
  View view_;                        // each datagram is parsed into it
  util::RepeatErrorTracker errors_;  // failures printed so far
};

}  // namespace vaxo::core::ipc::protobuf
