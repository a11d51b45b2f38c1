/*
 * Maps between a flat pin index, a two-character name and the nested bank and pin messages that
 * hold a value. The message classes have one named accessor per bank and per pin, so the switches
 * turn a zero-based number into the matching call. A read by flat index splits it into bank and
 * pin, tests both for presence and then takes the value; a write works on a pin message the caller
 * has already fetched.
 */
#include "protocol/io_pins.hpp"

#include <array>
#include <limits>
#include <string>

#include "protocol/numeric_narrowing.hpp"
#include "util/errors.hpp"

namespace vaxo::protocol {

namespace {

using protos::control::IoData;
using protos::control::PinBank;
using protos::control::PinValue;

// The order must agree with the arithmetic in pinIndex: entry 10 is "b3", and pinIndex("b3") gives
// 1 * 8 + 2 = 10.
constexpr std::array<std::string_view, kPinCount> kPinNames = {
    "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8",  //
    "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8",  //
    "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8",  //
    "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8",  //
    "e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8",  //
    "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8",
};

// Must run before an index is cast to an unsigned type or reaches a switch, whose default case
// would otherwise accept any number.
void checkIndex(int index, int count) {
  if (index < 0 || index >= count) {
    throw vaxo::util::IndexOutOfBoundsError("Index: " + std::to_string(index) +
                                            ", Size: " + std::to_string(count));
  }
}

}  // namespace

std::string_view pinName(int index) {
  checkIndex(index, kPinCount);
  return kPinNames[static_cast<std::size_t>(index)];
}

// The length test comes first so that both characters exist. "c5" gives bank 2 and pin 4, so 20;
// "A1" gives a negative bank and "a9" gives pin 8, and both are refused.
std::optional<int> pinIndex(std::string_view name) noexcept {
  if (name.size() != 2) return std::nullopt;
  const int bank = name[0] - 'a';
  const int pin = name[1] - '1';
  if (bank < 0 || bank >= kPinBankCount || pin < 0 || pin >= kPinsPerBank) return std::nullopt;
  return bank * kPinsPerBank + pin;
}

bool hasBank(const IoData& io, int bank) {
  checkIndex(bank, kPinBankCount);
  switch (bank) {
    case 0: return io.hasA();
    case 1: return io.hasB();
    case 2: return io.hasC();
    case 3: return io.hasD();
    case 4: return io.hasE();
    // Stands for bank 5 alone, as checkIndex has refused everything else.
    default: return io.hasF();
  }
}

const PinBank& getBank(const IoData& io, int bank) {
  checkIndex(bank, kPinBankCount);
  switch (bank) {
    case 0: return io.getA();
    case 1: return io.getB();
    case 2: return io.getC();
    case 3: return io.getD();
    case 4: return io.getE();
    default: return io.getF();
  }
}

PinBank& getMutableBank(IoData& io, int bank) {
  checkIndex(bank, kPinBankCount);
  switch (bank) {
    case 0: return io.getMutableA();
    case 1: return io.getMutableB();
    case 2: return io.getMutableC();
    case 3: return io.getMutableD();
    case 4: return io.getMutableE();
    default: return io.getMutableF();
  }
}

// Pin numbers count from 0 but the accessors from 1, so pin 0 is hasPin1.
bool hasPin(const PinBank& bank, int pin) {
  checkIndex(pin, kPinsPerBank);
  switch (pin) {
    case 0: return bank.hasPin1();
    case 1: return bank.hasPin2();
    case 2: return bank.hasPin3();
    case 3: return bank.hasPin4();
    case 4: return bank.hasPin5();
    case 5: return bank.hasPin6();
    case 6: return bank.hasPin7();
    default: return bank.hasPin8();
  }
}

const PinValue& getPin(const PinBank& bank, int pin) {
  checkIndex(pin, kPinsPerBank);
  switch (pin) {
    case 0: return bank.getPin1();
    case 1: return bank.getPin2();
    case 2: return bank.getPin3();
    case 3: return bank.getPin4();
    case 4: return bank.getPin5();
    case 5: return bank.getPin6();
    case 6: return bank.getPin7();
    default: return bank.getPin8();
  }
}

PinValue& getMutablePin(PinBank& bank, int pin) {
  checkIndex(pin, kPinsPerBank);
  switch (pin) {
    case 0: return bank.getMutablePin1();
    case 1: return bank.getMutablePin2();
    case 2: return bank.getMutablePin3();
    case 3: return bank.getMutablePin4();
    case 4: return bank.getMutablePin5();
    case 5: return bank.getMutablePin6();
    case 6: return bank.getMutablePin7();
    default: return bank.getMutablePin8();
  }
}

double getPinValue(const PinValue& pin) noexcept {
  // The integer is tested first, so it wins if a message carries both fields.
  if (pin.hasIntValue()) return static_cast<double>(pin.getIntValue());
  if (pin.hasFloatValue()) return static_cast<double>(pin.getFloatValue());
  return std::numeric_limits<double>::quiet_NaN();
}

double getPinValue(const IoData& io, int index) {
  // Checked before the split: -1 / 8 is 0 in C++, so a negative index could pass for bank a. Index
  // 20 splits into bank 2 and pin 4, "c5".
  checkIndex(index, kPinCount);
  const int bank = index / kPinsPerBank;
  const int pin = index % kPinsPerBank;
  if (!hasBank(io, bank)) return std::numeric_limits<double>::quiet_NaN();
  const PinBank& pins = getBank(io, bank);
  if (!hasPin(pins, pin)) return std::numeric_limits<double>::quiet_NaN();
  return getPinValue(getPin(pins, pin));
}

void setPinValue(PinValue& pin, double value) {
  if (const auto whole = toExactInt64(value)) {
    // Without this a reader of the raw fields would still find the old float. In the other branch
    // a leftover integer would hide the new float from getPinValue. For example 3.0 is stored as
    // integer 3 and 2.5 as a float.
    pin.clearFloatValue();
    pin.setIntValue(*whole);
  } else {
    pin.clearIntValue();
    pin.setFloatValue(roundToFloat(value));
  }
}

}  // namespace vaxo::protocol
