#pragma once
// The kinds of payload a datagram or log entry carries, in the log's
// ordinal order; the text of each is its name.

#include <cstdint>
#include <string_view>

namespace vaxo::core::ipc::events {

enum class PayloadType : std::int32_t { Feedback = 0, Info = 1, UserState = 2 };

constexpr std::string_view nameOf(PayloadType type) {
  switch (type) {
    case PayloadType::Feedback: return "Feedback";
    case PayloadType::Info: return "Info";
    case PayloadType::UserState: return "UserState";
  }
  return "?";
}

}  // namespace vaxo::core::ipc::events
