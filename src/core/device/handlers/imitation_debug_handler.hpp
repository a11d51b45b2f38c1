#pragma once
// The nine debug values of a simulated module. A request's debug part
// replaces all nine (absent ones become NaN); feedback reports all nine.

#include <array>
#include <limits>

#include "core/device/handlers/message_handler.hpp"

namespace vaxo::core::device::handlers {

class ImitationDebugHandler final : public MessageHandler {
 public:
  ImitationDebugHandler() { debugValues_.fill(std::numeric_limits<float>::quiet_NaN()); }

  bool handleMessage(const MessageSource& source, const RootMessage& request, RootMessage& response) override;

 private:
  std::array<float, 9> debugValues_{};  // debug1 to debug9
};

}  // namespace vaxo::core::device::handlers
