#pragma once
// The failure of a catalogue lookup by constant name: an invalid argument
// naming the type and the text, as "No enum constant <type>.<text>".

#include <stdexcept>
#include <string>
#include <string_view>

namespace vaxo::math::kinematics {

inline std::invalid_argument noSuchConstant(std::string_view type, std::string_view name) {
  return std::invalid_argument("No enum constant " + std::string(type) + "." + std::string(name));
}

}  // namespace vaxo::math::kinematics
