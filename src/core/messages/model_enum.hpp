#pragma once
// Operations on the message model's enums, over the constant tables that
// model_gen.py writes from model_enums.table (model_enums.hpp).
//
// Every model enum is a closed set of constants; ordinal 0 stands for a
// value the module did not report. Per enum the table may give a display
// label (toString, else the name), an export value (getDoubleValue), an XML
// label (getXmlName) and the protocol number of each constant. Conversion
// from the protocol goes by that table, never by position or name. All
// operations are constant expressions, total, and thread-safe.
//
//   fromProtocol<PositionLimitStrategy>(true, 0) == PositionLimitStrategy::MotorHold
//   toString(PositionLimitStrategy::MotorHold) == "Hold Position"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/messages/model_enums.hpp"

namespace vaxo::core::messages::enums {

template <class E>
concept ModelEnum = requires { EnumTable<E>::kValues; };

template <class E>
concept WithDoubleValue = ModelEnum<E> && requires { EnumTable<E>::kDoubleValues; };

template <class E>
concept WithXmlName = ModelEnum<E> && requires { EnumTable<E>::kXmlNames; };

template <class E>
concept FromProtocolEnum = ModelEnum<E> && requires { EnumTable<E>::kFromProtocol; };

template <class E>
concept FromProtocolBool = ModelEnum<E> && requires { EnumTable<E>::kFromBool; };

template <class E>
concept WithCounterpart = ModelEnum<E> && requires { EnumTable<E>::kProtocolNumbers; } && EnumTable<E>::kHasCounterpart;

// All constants in declaration order.
template <ModelEnum E>
constexpr std::span<const E> values() noexcept {
  return EnumTable<E>::kValues;
}

template <ModelEnum E>
constexpr std::size_t ordinal(E e) noexcept {
  return static_cast<std::size_t>(e);
}

// The constant that stands for a value the module did not report.
template <ModelEnum E>
constexpr E firstConstant() noexcept {
  return EnumTable<E>::kValues[0];
}

template <ModelEnum E>
constexpr std::string_view name(E e) noexcept {
  return EnumTable<E>::kNames[ordinal(e)];
}

// The label for enums with labels, else the name.
template <ModelEnum E>
constexpr std::string_view toString(E e) noexcept {
  return EnumTable<E>::kTexts[ordinal(e)];
}

template <WithDoubleValue E>
constexpr double getDoubleValue(E e) noexcept {
  return EnumTable<E>::kDoubleValues[ordinal(e)];
}

template <WithXmlName E>
constexpr std::string_view getXmlName(E e) noexcept {
  return EnumTable<E>::kXmlNames[ordinal(e)];
}

// The protocol number of the constant; nothing for the first constant, for
// which a writer writes nothing.
template <WithCounterpart E>
constexpr std::optional<std::int32_t> toProtocol(E e) noexcept {
  const std::int32_t number = EnumTable<E>::kProtocolNumbers[ordinal(e)];
  if (number == kNoNumber) return std::nullopt;
  return number;
}

// The model constant of a protocol enum field: the first constant when the
// field is absent or holds a number its enum does not define (the wire
// reader never stores one; a program may).
template <FromProtocolEnum E>
constexpr E fromProtocol(bool present, std::int32_t number) noexcept {
  using T = EnumTable<E>;
  if (!present || number < T::kProtocolMin) return firstConstant<E>();
  const auto at = static_cast<std::size_t>(static_cast<std::int64_t>(number) - T::kProtocolMin);
  if (at >= T::kFromProtocol.size() || T::kFromProtocol[at] == 255) return firstConstant<E>();
  return T::kValues[T::kFromProtocol[at]];
}

// Whether the protocol enum defines the number.
template <FromProtocolEnum E>
constexpr bool isProtocolNumber(std::int32_t number) noexcept {
  using T = EnumTable<E>;
  if (number < T::kProtocolMin) return false;
  const auto at = static_cast<std::size_t>(static_cast<std::int64_t>(number) - T::kProtocolMin);
  return at < T::kFromProtocol.size() && T::kFromProtocol[at] != 255;
}

// The model constant of a protocol boolean field.
template <FromProtocolBool E>
constexpr E fromBool(bool present, bool value) noexcept {
  if (!present) return firstConstant<E>();
  return EnumTable<E>::kValues[EnumTable<E>::kFromBool[value ? 1 : 0]];
}

// A per-constant hash, fixed for the constant (records hash enum fields by it).
template <ModelEnum E>
constexpr std::int32_t hashCode(E e) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(EnumTable<E>::kHashSeed) * 31U +
                                   static_cast<std::uint32_t>(ordinal(e)));
}

}  // namespace vaxo::core::messages::enums

namespace vaxo::core::messages {

// The enums that stand alone in the model; the others are named through
// the interfaces that hold them (ActuatorStateFeedback::DrivetrainState).
using enums::ControlStrategy;
using enums::IpAddressMode;
using enums::MotionStopStrategy;
using enums::PositionLimitStrategy;

}  // namespace vaxo::core::messages
