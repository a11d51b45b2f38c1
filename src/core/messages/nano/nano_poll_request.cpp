/*
 * Turns on request flags by chained setters, the fuller profile building on the smaller one.
 */
#include "core/messages/nano/nano_poll_request.hpp"

namespace vaxo::core::messages::nano {

void NanoPollRequest::requestInfo() {
  message.setRequestHardwareInfo(true)
      .setRequestFirmwareInfo(true)
      .setRequestEthernetInfo(protocol::protos::core::EthernetInfo::RequestType::INFO)
      .setRequestSettings(true)
      .setRequestCommand(true)
      .setRequestFeedback(true)
      .setRequestModuleState(true);
}

void NanoPollRequest::requestFullInfo() {
  // Flags are only added: a later requestInfo on the same message leaves these two set.
  requestInfo();
  message.setRequestMotorDriverSettings(true).setRequestEncoderSettings(true);
}

}  // namespace vaxo::core::messages::nano
