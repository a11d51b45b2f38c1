/*
 * Refills one reusable record per log entry, decoding the payload through a reader that borrows
 * the caller's bytes.
 */
#include "core/ipc/events/local_state_event.hpp"

#include "util/socket_addresses.hpp"

namespace vaxo::core::ipc::events {

LocalStateEvent::LocalStateEvent() : InputBytesEvent(PayloadType::UserState, 64) {}

std::optional<util::SocketAddress> LocalStateEvent::getSource() const { return util::SocketAddresses::ANY_ADDRESS; }

void LocalStateEvent::copyFrom(std::int64_t entryTimestamp, std::span<const std::byte> payload) {
  setTimestamp(entryTimestamp);
  setRxTimestamp(entryTimestamp);
  // Merging adds to what is there; uncleared, a field absent from this payload would survive from
  // the previous entry.
  userState_.clear();
  payloadReader_.setInput(payload);
  try {
    userState_.mergeFrom(payloadReader_);
  } catch (...) {
    payloadReader_.clear();
    throw;
  }
  payloadReader_.clear();
}

}  // namespace vaxo::core::ipc::events
