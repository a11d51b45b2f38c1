/*
 * Holds the bracket rows and the three ways to reach them: by ordinal, as a list, and by name.
 * Lookups return references or pointers into one constant array, so a given bracket has the same
 * address on every call and callers may compare addresses. Nothing is allocated except the vector
 * that values() returns.
 */
#include "math/kinematics/bodies/bracket.hpp"

#include <array>

#include "math/kinematics/catalogue_errors.hpp"

namespace vaxo::math::kinematics::bodies {

// Nested in Bracket so that it can call the private constructor.
struct Bracket::Table {
  // Row order must follow the Ordinal enum, because of() uses the ordinal as the index. A missing
  // or surplus row does not compile, since Bracket has no default constructor, but two swapped
  // rows would compile and make of() return the wrong bracket.
  static const std::array<Bracket, kCount>& entries() {
    using S = BracketSeries;
    using M = BracketMounting;
    // Among the heavy M7 brackets, the left outside and the right inside one
    // take the mirrored meshes.
    static constexpr std::array<Bracket, kCount> kEntries = {{
        {"K4LightLeft", K4LightLeft, S::K4, M::LEFT, Asset::K4LightBracket_Left},
        {"K4LightRight", K4LightRight, S::K4, M::RIGHT, Asset::K4LightBracket_Right},
        {"K4HeavyLeftInside", K4HeavyLeftInside, S::K4, M::LEFT_INSIDE, Asset::K4HeavyBracket_Left_Inside},
        {"K4HeavyLeftOutside", K4HeavyLeftOutside, S::K4, M::LEFT_OUTSIDE, Asset::K4HeavyBracket_Left_Outside},
        {"K4HeavyRightInside", K4HeavyRightInside, S::K4, M::RIGHT_INSIDE, Asset::K4HeavyBracket_Right_Inside},
        {"K4HeavyRightOutside", K4HeavyRightOutside, S::K4, M::RIGHT_OUTSIDE, Asset::K4HeavyBracket_Right_Outside},
        {"M7LightLeft", M7LightLeft, S::M7, M::LEFT, Asset::M7LightBracket_Left},
        {"M7LightRight", M7LightRight, S::M7, M::RIGHT, Asset::M7LightBracket_Right},
        {"M7HeavyLeftInside", M7HeavyLeftInside, S::M7, M::LEFT_INSIDE, Asset::M7HeavyBracket_Inside},
        {"M7HeavyLeftOutside", M7HeavyLeftOutside, S::M7, M::LEFT_OUTSIDE, Asset::M7HeavyBracket_Outside_Flip},
        {"M7HeavyRightInside", M7HeavyRightInside, S::M7, M::RIGHT_INSIDE, Asset::M7HeavyBracket_Inside_Flip},
        {"M7HeavyRightOutside", M7HeavyRightOutside, S::M7, M::RIGHT_OUTSIDE, Asset::M7HeavyBracket_Outside},
        {"M27LightLeft", M27LightLeft, S::M27, M::LEFT, Asset::LightRightAngleBracket_55_Left},
        {"M27LightRight", M27LightRight, S::M27, M::RIGHT, Asset::LightRightAngleBracket_55_Right},
        {"M27HeavyLeftInside", M27HeavyLeftInside, S::M27, M::LEFT_INSIDE, Asset::HeavyRightAngleBracket_Inside_55_Left},
        {"M27HeavyLeftOutside", M27HeavyLeftOutside, S::M27, M::LEFT_OUTSIDE,
         Asset::HeavyRightAngleBracket_Outside_55_Left},
        {"M27HeavyRightInside", M27HeavyRightInside, S::M27, M::RIGHT_INSIDE,
         Asset::HeavyRightAngleBracket_Inside_55_Right},
        {"M27HeavyRightOutside", M27HeavyRightOutside, S::M27, M::RIGHT_OUTSIDE,
         Asset::HeavyRightAngleBracket_Outside_55_Right},
    }};
    return kEntries;
  }
};

// There is no range check, so an ordinal cast from a number must be below kCount.
const Bracket& Bracket::of(Ordinal ordinal) { return Table::entries()[ordinal]; }

// Pointers come in ordinal order and stay valid for the life of the program; the vector belongs to
// the caller.
std::vector<const Bracket*> Bracket::values() {
  std::vector<const Bracket*> all;
  all.reserve(kCount);
  for (const Bracket& entry : Table::entries()) all.push_back(&entry);
  return all;
}

// Matches the whole name, case included, by linear scan. An unknown name such as "Foo" ends in
// std::invalid_argument with "No enum constant vaxo.math.kinematics.bodies.Bracket.Foo".
const Bracket& Bracket::valueOf(std::string_view name) {
  for (const Bracket& entry : Table::entries()) {
    if (entry.name_ == name) return entry;
  }
  throw noSuchConstant("vaxo.math.kinematics.bodies.Bracket", name);
}

}  // namespace vaxo::math::kinematics::bodies
