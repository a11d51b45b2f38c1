#pragma once
// The 48 pins of an I/O board as the system names and reads them: six banks
// a to f of eight pins each, pin index 0 to 47 in bank-major order, named
// "a1" to "f8". A pin's value is its integer when present, else its float
// when present, else none (NaN); a pin whose bank is absent has no value.
//
// Lookups by index take 0..47 (bank 0..5, pin 0..7) and fail with
// vaxo::util::IndexOutOfBoundsError outside that range. Stateless; the name
// table is shared read-only.

#include <optional>
#include <string_view>

#include "protocol/protos/control/io.hpp"

namespace vaxo::protocol {

inline constexpr int kPinBankCount = 6;
inline constexpr int kPinsPerBank = 8;
inline constexpr int kPinCount = kPinBankCount * kPinsPerBank;

// "a1" for index 0 up to "f8" for index 47.
std::string_view pinName(int index);

// The index of a name "a1".."f8" (lower case only), nothing for any other text.
std::optional<int> pinIndex(std::string_view name) noexcept;

bool hasBank(const protos::control::IoData& io, int bank);
const protos::control::PinBank& getBank(const protos::control::IoData& io, int bank);
// Marks the bank present, as every mutable access does.
protos::control::PinBank& getMutableBank(protos::control::IoData& io, int bank);

bool hasPin(const protos::control::PinBank& bank, int pin);
const protos::control::PinValue& getPin(const protos::control::PinBank& bank, int pin);
protos::control::PinValue& getMutablePin(protos::control::PinBank& bank, int pin);

// The integer (converted to double) when present, else the float, else NaN.
double getPinValue(const protos::control::PinValue& pin) noexcept;

// The value of pin `index`, NaN when its bank or the pin itself is absent.
double getPinValue(const protos::control::IoData& io, int index);

// Stores a value the way a board reports it: a finite whole number that fits
// an int64 (zero included) as `int_value`, anything else (fractions, NaN,
// infinities, whole numbers beyond the int64 range) as `float_value`; the
// other field is cleared, so exactly one of the two is present.
void setPinValue(protos::control::PinValue& pin, double value);

}  // namespace vaxo::protocol
