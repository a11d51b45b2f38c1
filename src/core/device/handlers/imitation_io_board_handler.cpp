#include "core/device/handlers/imitation_io_board_handler.hpp"

#include <cstddef>

namespace vaxo::core::device::handlers {

void ImitationIoBoardHandler::setBankCommand(Bank& values, bool present,
                                             const protocol::protos::control::PinBank& bank) {
  if (!present) return;
  for (int pin = 0; pin < protocol::kPinsPerBank; ++pin) {
    if (!protocol::hasPin(bank, pin)) continue;
    values[static_cast<std::size_t>(pin)] = protocol::getPinValue(protocol::getPin(bank, pin));
  }
}

void ImitationIoBoardHandler::setBankFbk(const Bank& values, protocol::protos::control::PinBank& bank) {
  for (int pin = 0; pin < protocol::kPinsPerBank; ++pin) {
    protocol::setPinValue(protocol::getMutablePin(bank, pin), values[static_cast<std::size_t>(pin)]);
  }
}

bool ImitationIoBoardHandler::handleMessage(const MessageSource& /*source*/, const RootMessage& request,
                                            RootMessage& response) {
  if (request.hasCommand() && request.getCommand().hasIoCommand()) {
    const auto& io = request.getCommand().getIoCommand();
    for (int b = 0; b < protocol::kPinBankCount; ++b) {
      setBankCommand(banks_[static_cast<std::size_t>(b)], protocol::hasBank(io, b), protocol::getBank(io, b));
    }
  }
  if (!(request.hasRequestFeedback() && request.getRequestFeedback())) return false;
  auto& io = response.getMutableFeedback().getMutableIoFeedback();
  for (int b = 0; b < protocol::kPinBankCount; ++b) {
    setBankFbk(banks_[static_cast<std::size_t>(b)], protocol::getMutableBank(io, b));
  }
  return true;
}

}  // namespace vaxo::core::device::handlers
