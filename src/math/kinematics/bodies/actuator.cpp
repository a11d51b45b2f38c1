#include "math/kinematics/bodies/actuator.hpp"

#include <array>
#include <numbers>

#include "math/kinematics/catalogue_errors.hpp"

namespace vaxo::math::kinematics::bodies {
namespace {

using data::Transform;

// The rotation block of left * right as the plain 3x3 product, each entry
// summed over k = 0, 1, 2 in that order.
void setProduct(Transform& out, const std::array<double, 9>& left, const std::array<double, 9>& right) {
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 3; ++k) sum += left[i * 3 + k] * right[k * 3 + j];
      out.set(i, j, sum);
    }
  }
}

std::array<double, 9> rotationY(double angle) {
  Transform x;
  data::RotationOps::rotX(x, angle);
  const double c = x.get(1, 1);
  const double s = x.get(2, 1);
  return {c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c};
}

std::array<double, 9> rotationZ(double angle) {
  Transform t;
  data::RotationOps::rotZ(t, angle);
  return {t.get(0, 0), t.get(0, 1), t.get(0, 2), t.get(1, 0), t.get(1, 1),
          t.get(1, 2), t.get(2, 0), t.get(2, 1), t.get(2, 2)};
}

Transform translated(double x, double y, double z) {
  Transform t;
  t.setTranslation(x, y, z);
  return t;
}

// A translation given as a single-precision constant, widened.
double single(float value) { return static_cast<double>(value); }

const std::array<Transform, Actuator::Frames::kCount>& frames() {
  static const std::array<Transform, Actuator::Frames::kCount> kFrames = [] {
    constexpr double kPi = std::numbers::pi;
    std::array<Transform, Actuator::Frames::kCount> f = {
        translated(single(-0.0142f), single(-0.0031f), single(0.0165f)),
        translated(0.0, 0.0, 0.03105),
        translated(single(-0.0145f), single(-0.0031f), single(0.0242f)),
        translated(0.0, 0.0, 0.0451),
        translated(single(-0.024f), single(-0.00161f), single(0.0256f)),
        translated(0.0, 0.0, 0.051),
        translated(single(-0.024f), single(-0.00161f), single(0.0165f)),
        translated(0.0, 0.0, 0.034),
        translated(single(-0.024f), single(-0.00161f), single(0.0256f)),
        translated(0.0, 0.0, 0.0475),
        translated(-0.0268, -0.000357, 0.0349),
        translated(0.0, 0.0, 0.069),
        translated(-0.0241, -0.0001, 0.0338),
        translated(0.0, 0.0, 0.067),
        translated(0.015, 0.0, 0.06503),
        translated(0.06317, 0.0, 0.067),
    };
    setProduct(f[Actuator::Frames::W27_COM], rotationY(-kPi / 2), rotationZ(kPi / 2));
    setProduct(f[Actuator::Frames::W27_OUTPUT], rotationY(kPi / 2), rotationZ(kPi));
    return f;
  }();
  return kFrames;
}

}  // namespace

struct Actuator::Table {
  static const std::array<Actuator, kCount>& entries() {
    static constexpr std::array<Actuator, kCount> kEntries = {{
        {"K4_1", K4_1, "K4-1"},       {"K4_4", K4_4, "K4-4"},       {"K4_9", K4_9, "K4-9"},
        {"K7_3", K7_3, "K7-3"},       {"K7_9", K7_9, "K7-9"},       {"K7_16", K7_16, "K7-16"},
        {"M7_3", M7_3, "M7-3"},       {"M7_9", M7_9, "M7-9"},       {"M7_16", M7_16, "M7-16"},
        {"P4_1", P4_1, "P4-1"},       {"P4_4", P4_4, "P4-4"},       {"P4_9", P4_9, "P4-9"},
        {"P7_3", P7_3, "P7-3"},       {"P7_9", P7_9, "P7-9"},       {"P7_16", P7_16, "P7-16"},
        {"M27_8", M27_8, "M27-8"},    {"M27_20", M27_20, "M27-20"}, {"M27_40", M27_40, "M27-40"},
        {"P27_8", P27_8, "P27-8"},    {"P27_20", P27_20, "P27-20"}, {"P27_40", P27_40, "P27-40"},
        {"W27_45", W27_45, "W27-45"}, {"W27_90", W27_90, "W27-90"}, {"W27_140", W27_140, "W27-140"},
    }};
    return kEntries;
  }

  static const std::array<Specs, kCount>& specs() {
    static const std::array<Specs, kCount> kSpecs = [] {
      using F = Frames;
      using I = MechanicalInterface;
      struct Series {
        F::Id com;
        F::Id output;
        I::Ordinal input;
        I::Ordinal outputInterface;
        Asset::Ordinal asset;
      };
      constexpr std::array<Series, 8> kSeries = {{
          {F::K4_COM, F::K4_OUTPUT, I::K_ActuatorHousing_A, I::K_ActuatorOutput_A, Asset::K4},
          {F::K7_COM, F::K7_OUTPUT, I::K_ActuatorHousing_A, I::K_ActuatorOutput_A, Asset::K7},
          {F::M7_COM, F::M7_OUTPUT, I::M7_ActuatorHousing_A, I::M7_ActuatorOutput_A, Asset::M7},
          {F::P4_COM, F::P4_OUTPUT, I::M7_ActuatorHousing_A, I::M7_ActuatorOutput_A, Asset::P4},
          {F::P7_COM, F::P7_OUTPUT, I::M7_ActuatorHousing_A, I::M7_ActuatorOutput_A, Asset::P7},
          {F::M27_COM, F::M27_OUTPUT, I::M27_ActuatorHousing_A, I::M27_ActuatorOutput_A, Asset::M27},
          {F::P27_COM, F::P27_OUTPUT, I::M27_ActuatorHousing_A, I::M27_ActuatorOutput_A, Asset::P27},
          {F::W27_COM, F::W27_OUTPUT, I::W27_A, I::W27_B, Asset::W27},
      }};
      std::array<Specs, kCount> built{};
      for (std::size_t i = 0; i < kCount; ++i) {
        const Series& s = kSeries[i / 3];
        built[i] = Specs{&F::get(s.com), &F::get(s.output), &I::of(s.input), &I::of(s.outputInterface),
                         &Asset::of(s.asset)};
      }
      return built;
    }();
    return kSpecs;
  }
};

const data::Transform& Actuator::Frames::get(Id id) { return frames()[id]; }

const Actuator& Actuator::of(Ordinal ordinal) { return Table::entries()[ordinal]; }

std::vector<const Actuator*> Actuator::values() {
  std::vector<const Actuator*> all;
  all.reserve(kCount);
  for (const Actuator& entry : Table::entries()) all.push_back(&entry);
  return all;
}

const Actuator& Actuator::valueOf(std::string_view name) {
  for (const Actuator& entry : Table::entries()) {
    if (entry.name_ == name) return entry;
  }
  throw noSuchConstant("vaxo.math.kinematics.bodies.Actuator", name);
}

const Actuator::Specs& Actuator::specs() const { return Table::specs()[ordinal_]; }

}  // namespace vaxo::math::kinematics::bodies
