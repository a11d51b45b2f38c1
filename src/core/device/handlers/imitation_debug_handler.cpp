#include "core/device/handlers/imitation_debug_handler.hpp"

#include <cstddef>

namespace vaxo::core::device::handlers {
namespace {

using DebugMessage = protocol::protos::core::DebugMessage;

// Field i of the nine, as presence and value.
struct DebugField {
  bool (DebugMessage::*has)() const noexcept;
  float (DebugMessage::*get)() const noexcept;
  DebugMessage& (DebugMessage::*set)(float) noexcept;
};

constexpr std::array<DebugField, 9> kFields = {{
    {&DebugMessage::hasDebug1, &DebugMessage::getDebug1, &DebugMessage::setDebug1},
    {&DebugMessage::hasDebug2, &DebugMessage::getDebug2, &DebugMessage::setDebug2},
    {&DebugMessage::hasDebug3, &DebugMessage::getDebug3, &DebugMessage::setDebug3},
    {&DebugMessage::hasDebug4, &DebugMessage::getDebug4, &DebugMessage::setDebug4},
    {&DebugMessage::hasDebug5, &DebugMessage::getDebug5, &DebugMessage::setDebug5},
    {&DebugMessage::hasDebug6, &DebugMessage::getDebug6, &DebugMessage::setDebug6},
    {&DebugMessage::hasDebug7, &DebugMessage::getDebug7, &DebugMessage::setDebug7},
    {&DebugMessage::hasDebug8, &DebugMessage::getDebug8, &DebugMessage::setDebug8},
    {&DebugMessage::hasDebug9, &DebugMessage::getDebug9, &DebugMessage::setDebug9},
}};

}  // namespace

bool ImitationDebugHandler::handleMessage(const MessageSource& /*source*/, const RootMessage& request,
                                          RootMessage& response) {
  if (request.hasDebug()) {
    const auto& debug = request.getDebug();
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      debugValues_[i] = (debug.*kFields[i].has)() ? (debug.*kFields[i].get)() : std::numeric_limits<float>::quiet_NaN();
    }
  }
  if (!(request.hasRequestFeedback() && request.getRequestFeedback())) return false;
  auto& debug = response.getMutableDebug();
  for (std::size_t i = 0; i < kFields.size(); ++i) (debug.*kFields[i].set)(debugValues_[i]);
  return true;
}

}  // namespace vaxo::core::device::handlers
