#pragma once
// The info records of the device backbone. An InfoEvent is a ring slot of
// the "info" channel: one module's decoded info, copied into a record the
// slot owns (allocated with the channel, overwritten in place), and the
// module's address: the datagram's socket address plus the source
// sub-address of its frame.
//
// The record type is a parameter: the plain info record of the message
// model in the program, smaller records in tests. What the backbone needs of
// it is the InfoRecord concept below. Records carry no locks; the channel's
// ordering makes a slot's content visible to its subscribers.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

#include "core/ipc/network/device_address.hpp"
#include "core/ipc/timestamp.hpp"
#include "util/unique_identifier.hpp"

namespace vaxo::core::ipc::events {

template <typename R>
concept InfoRecord = std::default_initializable<R> && requires(const R& record) {
  { record.hasSenderId() } -> std::convertible_to<bool>;
  { record.getSenderId() } -> std::convertible_to<util::UniqueIdentifier>;
};

namespace detail {

template <typename T>
std::string recordText(const T& record) {
  if constexpr (requires { { record.toString() } -> std::convertible_to<std::string>; }) {
    return record.toString();
  } else {
    return "?";
  }
}

}  // namespace detail

template <InfoRecord Record>
class InfoEvent final : public TimestampedEvent {
 public:
  InfoEvent() = default;
  InfoEvent(const InfoEvent&) = delete;
  InfoEvent& operator=(const InfoEvent&) = delete;

  const std::optional<network::DeviceAddress>& getSource() const { return source_; }
  void setSource(const network::DeviceAddress& source) { source_ = source; }

  // Whether the record holds a whole info: a producer whose copy failed
  // publishes the slot incomplete, and consumers skip it.
  bool isComplete() const { return complete_; }
  void setComplete(bool complete) { complete_ = complete; }

  Record& getInfo() { return info_; }
  const Record& getInfo() const { return info_; }

  // The module's identifier: the sender id it sent (by identifier or MAC,
  // 0 included), else the packed source address; 0 without either.
  util::UniqueIdentifier getSourceId() const {
    if (info_.hasSenderId()) return info_.getSenderId();
    if (!source_ || !source_->getAddress().isV4()) return util::UniqueIdentifier(0);
    return util::UniqueIdentifier(static_cast<std::int64_t>(source_->toLong()));
  }

  // "InfoEvent(super=<TimestampedEvent>, source=<address>, info=<record>)".
  std::string toString() const override {
    return "InfoEvent(super=" + TimestampedEvent::toString() +
           ", source=" + (source_ ? source_->toString() : std::string("null")) +
           ", info=" + detail::recordText(info_) + ")";
  }

 private:
  std::optional<network::DeviceAddress> source_;
  Record info_;  // owned for the slot's life, overwritten per event
  bool complete_ = false;
};

}  // namespace vaxo::core::ipc::events
