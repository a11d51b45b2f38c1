#pragma once
// The request side of polling: one root message of request flags, kept and
// encoded again for every destination and poll, so nothing is rebuilt per
// poll. The owner sets the flags (one of the two profiles below) and stamps
// the echo part before each poll. One thread at a time.

#include "protocol/proto_encoder.hpp"
#include "protocol/protos/core/root_message.hpp"

namespace vaxo::core::messages::nano {

class NanoPollRequest {
 public:
  NanoPollRequest() = default;
  NanoPollRequest(const NanoPollRequest&) = delete;
  NanoPollRequest& operator=(const NanoPollRequest&) = delete;

  // The broadcast info request of the device lookup: hardware, firmware and
  // Ethernet info (INFO), settings, command, feedback and module state.
  void requestInfo();
  // The acknowledged info request: the same plus the motor-driver and
  // encoder settings.
  void requestFullInfo();

  // The request; created empty, no field set.
  protocol::protos::core::RootMessage message;
  // Writes the request's frames (length prefix, sub-address header, message).
  protocol::ProtoEncoder encoder;
};

}  // namespace vaxo::core::messages::nano
