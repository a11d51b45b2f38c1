/*
 * Keeps the interface rows and decides which of them join. Each row stores the ordinal of its
 * mate, and both isCompatible() and reversed() work from that one number, so the pairing is
 * defined in the table alone. ANY and NONE have no other side and are handled before the mate is
 * used.
 */
#include "math/kinematics/bodies/mechanical_interface.hpp"

#include <array>
#include <stdexcept>
#include <string>

#include "math/kinematics/catalogue_errors.hpp"

namespace vaxo::math::kinematics::bodies {

struct MechanicalInterface::Table {
  // The second column is the row's own index and the third its mate. Mates must point at each
  // other, as K_ActuatorOutput_A (4, mate 5) and K_ActuatorOutput_B (5, mate 4) do; this makes
  // isCompatible() symmetric and makes reversing twice return the starting interface.
  static const std::array<MechanicalInterface, kCount>& entries() {
    static constexpr std::array<MechanicalInterface, kCount> kEntries = {{
        {"ANY", ANY, ANY},
        {"NONE", NONE, NONE},
        {"K_ActuatorHousing_A", K_ActuatorHousing_A, K_ActuatorHousing_B},
        {"K_ActuatorHousing_B", K_ActuatorHousing_B, K_ActuatorHousing_A},
        {"K_ActuatorOutput_A", K_ActuatorOutput_A, K_ActuatorOutput_B},
        {"K_ActuatorOutput_B", K_ActuatorOutput_B, K_ActuatorOutput_A},
        {"M7_ActuatorHousing_A", M7_ActuatorHousing_A, M7_ActuatorHousing_B},
        {"M7_ActuatorHousing_B", M7_ActuatorHousing_B, M7_ActuatorHousing_A},
        {"M7_ActuatorOutput_A", M7_ActuatorOutput_A, M7_ActuatorOutput_B},
        {"M7_ActuatorOutput_B", M7_ActuatorOutput_B, M7_ActuatorOutput_A},
        {"M27_ActuatorHousing_A", M27_ActuatorHousing_A, M27_ActuatorHousing_B},
        {"M27_ActuatorHousing_B", M27_ActuatorHousing_B, M27_ActuatorHousing_A},
        {"M27_ActuatorOutput_A", M27_ActuatorOutput_A, M27_ActuatorOutput_B},
        {"M27_ActuatorOutput_B", M27_ActuatorOutput_B, M27_ActuatorOutput_A},
        {"W27_A", W27_A, W27_B},
        {"W27_B", W27_B, W27_A},
    }};
    return kEntries;
  }
};

const MechanicalInterface& MechanicalInterface::of(Ordinal ordinal) { return Table::entries()[ordinal]; }

std::vector<const MechanicalInterface*> MechanicalInterface::values() {
  std::vector<const MechanicalInterface*> all;
  all.reserve(kCount);
  for (const MechanicalInterface& entry : Table::entries()) all.push_back(&entry);
  return all;
}

const MechanicalInterface& MechanicalInterface::valueOf(std::string_view name) {
  for (const MechanicalInterface& entry : Table::entries()) {
    if (entry.name_ == name) return entry;
  }
  throw noSuchConstant("vaxo.math.kinematics.bodies.MechanicalInterface", name);
}

bool MechanicalInterface::isCompatible(const MechanicalInterface& other) const {
  // ANY is tested first, so ANY with NONE is compatible.
  if (ordinal_ == ANY || other.ordinal_ == ANY) return true;
  // NONE is its own mate in the table, so without this test NONE would be compatible with NONE.
  if (ordinal_ == NONE || other.ordinal_ == NONE) return false;
  return other.ordinal_ == mate_;
}

const MechanicalInterface& MechanicalInterface::reversed(bool reverse) const {
  // Without reversal every interface is returned as it is, ANY and NONE included; the exception
  // below concerns real reversals only.
  if (!reverse) return *this;
  if (ordinal_ == ANY || ordinal_ == NONE) {
    throw std::logic_error("Irreversible mechanical interface: " + std::string(name_));
  }
  return Table::entries()[mate_];
}

}  // namespace vaxo::math::kinematics::bodies
