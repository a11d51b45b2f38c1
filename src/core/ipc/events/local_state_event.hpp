#pragma once
// The local user state read from a log (nine values of the operator's own),
// presented as an input event from the any-address 0.0.0.0:0. One reusable
// record of the group log reader; its own byte content is never used.

#include <cstdint>
#include <optional>
#include <span>

#include "core/ipc/events/bytes_event.hpp"
#include "protocol/protos/core/local_user_state.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::core::ipc::events {

class LocalStateEvent final : public InputBytesEvent {
 public:
  LocalStateEvent();

  std::optional<util::SocketAddress> getSource() const override;
  PayloadType getType() const override { return PayloadType::UserState; }

  // Takes a user-state log entry: both times become the entry's time, and
  // the payload (a LocalUserState message) replaces the state. A malformed
  // payload fails with the reader's error and leaves the state cleared
  // apart from what was read before the failure.
  void copyFrom(std::int64_t entryTimestamp, std::span<const std::byte> payload);

  const protocol::protos::core::LocalUserState& getUserState() const { return userState_; }

 private:
  protocol::protos::core::LocalUserState userState_;
  wirelet::ProtoSource payloadReader_;  // points at a payload during copyFrom only
};

}  // namespace vaxo::core::ipc::events
