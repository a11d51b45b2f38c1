/*
 * Tests a root message for the presence of four fields and words the report of a dropped one;
 * acting on either result is the caller's part.
 */
#include "protocol/module_message.hpp"

namespace vaxo::protocol {

bool isModuleMessage(const protos::core::RootMessage& message) {
  return message.hasSenderId() || message.hasRxTime() || message.hasTxTime() || message.hasNumErrors();
}

std::string droppedModuleMessage(const vaxo::util::SocketAddress& sender) {
  return "Dropped a datagram from /" + sender.toString() +
         " that carries what only a module sends (a sender id, a module time or an error count): no module "
         "answers it\n";
}

}  // namespace vaxo::protocol
