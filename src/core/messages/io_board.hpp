#pragma once
// The six pin banks a to f of an I/O board, eight pins each. A pin reads as
// its integer value when the module gave one, else its float, else NaN.

#include <cstdint>
#include <string_view>

namespace vaxo::core::messages {

struct IoBoard {
  IoBoard() = delete;

  class IoBankFeedback {
   public:
    virtual ~IoBankFeedback() = default;
    virtual double getPin1() const = 0;
    virtual double getPin2() const = 0;
    virtual double getPin3() const = 0;
    virtual double getPin4() const = 0;
    virtual double getPin5() const = 0;
    virtual double getPin6() const = 0;
    virtual double getPin7() const = 0;
    virtual double getPin8() const = 0;
  };

  class IoBoardFeedback {
   public:
    virtual ~IoBoardFeedback() = default;
    virtual const IoBankFeedback& getBankA() const = 0;
    virtual const IoBankFeedback& getBankB() const = 0;
    virtual const IoBankFeedback& getBankC() const = 0;
    virtual const IoBankFeedback& getBankD() const = 0;
    virtual const IoBankFeedback& getBankE() const = 0;
    virtual const IoBankFeedback& getBankF() const = 0;
  };

  // The configuration of one bank's pins (1 to 8): the protocol's pin type
  // number and the pin's label. Any other pin number reads as 0 and "".
  class IoBankInfo {
   public:
    virtual ~IoBankInfo() = default;
    virtual std::string_view getPinLabel(int pin) const = 0;
    virtual std::int32_t getPinType(int pin) const = 0;
  };

  class IoBoardInfo {
   public:
    virtual ~IoBoardInfo() = default;
    virtual const IoBankInfo& getBankInfoA() const = 0;
    virtual const IoBankInfo& getBankInfoB() const = 0;
    virtual const IoBankInfo& getBankInfoC() const = 0;
    virtual const IoBankInfo& getBankInfoD() const = 0;
    virtual const IoBankInfo& getBankInfoE() const = 0;
    virtual const IoBankInfo& getBankInfoF() const = 0;
  };

  // Pin values of the current command, pins 1 to 8; a whole number that
  // fits travels as the integer, anything else as the float. Other pin
  // numbers are ignored.
  class IoBankCommand {
   public:
    virtual ~IoBankCommand() = default;
    virtual void setPin(int pin, double value) = 0;
  };

  class IoBankSettings : public IoBankCommand {
   public:
    virtual void setPinLabel(int pin, std::string_view label) = 0;
  };

  class IoBoardCommand {
   public:
    virtual ~IoBoardCommand() = default;
    virtual IoBankCommand& getBankA() = 0;
    virtual IoBankCommand& getBankB() = 0;
    virtual IoBankCommand& getBankC() = 0;
    virtual IoBankCommand& getBankD() = 0;
    virtual IoBankCommand& getBankE() = 0;
    virtual IoBankCommand& getBankF() = 0;
  };

  class IoBoardSettings : public IoBoardCommand {
   public:
    IoBankSettings& getBankA() override = 0;
    IoBankSettings& getBankB() override = 0;
    IoBankSettings& getBankC() override = 0;
    IoBankSettings& getBankD() override = 0;
    IoBankSettings& getBankE() override = 0;
    IoBankSettings& getBankF() override = 0;
  };
};

}  // namespace vaxo::core::messages
