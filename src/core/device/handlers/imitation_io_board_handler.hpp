#pragma once
// The I/O board of a simulated module: six banks (a to f) of eight pin
// values. A commanded pin takes its int_value, else its float_value, else
// NaN; pins a command leaves out keep their values. Feedback reports every
// pin of every bank: whole numbers as int_value, anything else (fractions,
// NaN, infinities, whole numbers beyond the int64 range) as float_value.

#include <array>

#include "core/device/handlers/message_handler.hpp"
#include "protocol/io_pins.hpp"
#include "protocol/protos/control/io.hpp"

namespace vaxo::core::device::handlers {

class ImitationIoBoardHandler final : public MessageHandler {
 public:
  using Bank = std::array<double, protocol::kPinsPerBank>;  // pin i+1 at index i

  bool handleMessage(const MessageSource& source, const RootMessage& request, RootMessage& response) override;

  // Copies the pins a commanded bank carries; nothing when it is absent.
  static void setBankCommand(Bank& values, bool present, const protocol::protos::control::PinBank& bank);
  // Writes all eight pins of one bank into a feedback bank.
  static void setBankFbk(const Bank& values, protocol::protos::control::PinBank& bank);

 private:
  std::array<Bank, protocol::kPinBankCount> banks_{};  // a to f, all 0 at first
};

}  // namespace vaxo::core::device::handlers
