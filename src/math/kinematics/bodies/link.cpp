/*
 * Serves link constants from one static array, by ordinal, as a list or by name, handing out
 * addresses that never change.
 */
#include "math/kinematics/bodies/link.hpp"

#include <array>

#include "math/kinematics/catalogue_errors.hpp"

namespace vaxo::math::kinematics::bodies {

// Rows stand in enum order because of() indexes with the ordinal.
struct Link::Table {
  static const std::array<Link, kCount>& entries() {
    static constexpr std::array<Link, kCount> kEntries = {{
        {"K4_8", K4_8, "K4"},
        {"M7", M7, "M7"},
        {"M27", M27, "M27"},
        {"M27_M7", M27_M7, "M27-M7"},
        {"W27", W27, "W27"},
    }};
    return kEntries;
  }
};

const Link& Link::of(Ordinal ordinal) { return Table::entries()[ordinal]; }

std::vector<const Link*> Link::values() {
  std::vector<const Link*> all;
  all.reserve(kCount);
  for (const Link& entry : Table::entries()) all.push_back(&entry);
  return all;
}

// Compares the constant name, not the label: "M27_M7" is found, while "M27-M7" throws
// std::invalid_argument.
const Link& Link::valueOf(std::string_view name) {
  for (const Link& entry : Table::entries()) {
    if (entry.name_ == name) return entry;
  }
  throw noSuchConstant("vaxo.math.kinematics.bodies.Link", name);
}

}  // namespace vaxo::math::kinematics::bodies
