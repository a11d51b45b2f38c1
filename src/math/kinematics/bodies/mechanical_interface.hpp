#pragma once
// The 16 kinds of mechanical interface through which catalogue bodies
// attach: the wildcard ANY, NONE, and an A and a B side of each housing,
// output and W27 interface; an A side mates with the B side of the same
// interface. A constexpr table (ordinal = index) of constants that compare by
// identity; immutable, shared by all threads.
//
//   const auto& out = MechanicalInterface::of(MechanicalInterface::K_ActuatorOutput_A);
//   out.isCompatible(out.reversed(true));   // true

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vaxo::math::kinematics::bodies {

class MechanicalInterface {
 public:
  enum Ordinal : std::uint8_t {
    ANY, NONE,
    K_ActuatorHousing_A, K_ActuatorHousing_B, K_ActuatorOutput_A, K_ActuatorOutput_B,
    M7_ActuatorHousing_A, M7_ActuatorHousing_B, M7_ActuatorOutput_A, M7_ActuatorOutput_B,
    M27_ActuatorHousing_A, M27_ActuatorHousing_B, M27_ActuatorOutput_A, M27_ActuatorOutput_B,
    W27_A, W27_B,
  };
  static constexpr std::size_t kCount = 16;

  static const MechanicalInterface& of(Ordinal ordinal);
  static std::vector<const MechanicalInterface*> values();
  static const MechanicalInterface& valueOf(std::string_view name);

  std::string_view name() const { return name_; }
  int ordinal() const { return ordinal_; }

  // True when the two can be joined: either is ANY, or other is this one's mate.
  bool isCompatible(const MechanicalInterface& other) const;
  // This interface, or its mate when reverse is set; std::logic_error
  // ("Irreversible mechanical interface: ANY") for ANY and NONE reversed.
  const MechanicalInterface& reversed(bool reverse) const;

  MechanicalInterface(const MechanicalInterface&) = delete;
  MechanicalInterface& operator=(const MechanicalInterface&) = delete;

 private:
  struct Table;
  constexpr MechanicalInterface(std::string_view name, std::uint8_t ordinal, std::uint8_t mate)
      : name_(name), ordinal_(ordinal), mate_(mate) {}

  std::string_view name_;
  std::uint8_t ordinal_;
  std::uint8_t mate_;  // ordinal of the other side; the own ordinal for ANY and NONE
};

}  // namespace vaxo::math::kinematics::bodies
