#pragma once
// The 24 actuator models of the catalogue, in eight series of three. Each
// model has a display name (its constant name with a hyphen for the
// underscore: K4_1 is "K4-1"), the label a robot description names it by,
// and the specs of its series: centre-of-mass and output frames, input and
// output interfaces, housing mesh. The models of one series share the same
// frame objects and asset. The names are a constexpr table (ordinal =
// index); frames and specs are built once on first use and read-only after,
// so any thread may use them.
//
//   const Actuator& a = Actuator::of(Actuator::W27_90);
//   a.specs().outputInterface->name();   // "W27_B"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "math/data/transform.hpp"
#include "math/kinematics/asset.hpp"
#include "math/kinematics/bodies/mechanical_interface.hpp"

namespace vaxo::math::kinematics::bodies {

class Actuator {
 public:
  enum Ordinal : std::uint8_t {
    K4_1, K4_4, K4_9, K7_3, K7_9, K7_16, M7_3, M7_9, M7_16, P4_1, P4_4, P4_9,
    P7_3, P7_9, P7_16, M27_8, M27_20, M27_40, P27_8, P27_20, P27_40, W27_45, W27_90, W27_140,
  };
  static constexpr std::size_t kCount = 24;

  // The two frames of each series, built from the identity on first use.
  class Frames {
   public:
    enum Id : std::uint8_t {
      K4_COM, K4_OUTPUT, K7_COM, K7_OUTPUT, M7_COM, M7_OUTPUT, P4_COM, P4_OUTPUT,
      P7_COM, P7_OUTPUT, M27_COM, M27_OUTPUT, P27_COM, P27_OUTPUT, W27_COM, W27_OUTPUT,
    };
    static constexpr std::size_t kCount = 16;
    static const data::Transform& get(Id id);
  };

  // One record per model; the pointers are to shared catalogue constants.
  struct Specs {
    const data::Transform* comFrame;
    const data::Transform* outputFrame;
    const MechanicalInterface* inputInterface;
    const MechanicalInterface* outputInterface;
    const Asset* asset;
  };

  static const Actuator& of(Ordinal ordinal);
  static std::vector<const Actuator*> values();
  static const Actuator& valueOf(std::string_view name);

  std::string_view name() const { return name_; }
  int ordinal() const { return ordinal_; }
  std::string_view displayName() const { return displayName_; }
  const Specs& specs() const;

  Actuator(const Actuator&) = delete;
  Actuator& operator=(const Actuator&) = delete;

 private:
  struct Table;
  constexpr Actuator(std::string_view name, std::uint8_t ordinal, std::string_view displayName)
      : name_(name), displayName_(displayName), ordinal_(ordinal) {}

  std::string_view name_;
  std::string_view displayName_;
  std::uint8_t ordinal_;
};

}  // namespace vaxo::math::kinematics::bodies
