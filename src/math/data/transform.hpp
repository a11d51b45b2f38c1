#pragma once
// A rigid transform: the upper 3x4 block of a homogeneous matrix whose last
// row is 0, 0, 0, 1, held as twelve doubles row by row (m(0,0), m(0,1),
// m(0,2), m(0,3), m(1,0), ...); column 3 is the translation. A point p goes to
// R*p + t. Plain mutable data without locking: the catalogue builds its
// transforms once on one thread and only reads them afterwards.
//
// The rotations take their sines and cosines from fdlibm, and applyRx keeps
// its products with zero, so the catalogue's residues (sin(pi) is about
// 1.2e-16, not 0) come out the same on every build.
//
//   Transform t;                        // identity
//   RotationOps::rotZ(t, kPi).applyRx(kPi / 2);

#include <array>
#include <cstddef>
#include <string>

namespace vaxo::math::data {

class Transform {
 public:
  static constexpr std::size_t kSize = 12;

  Transform() noexcept;  // the identity

  double get(std::size_t row, std::size_t column) const { return values_[row * 4 + column]; }
  void set(std::size_t row, std::size_t column, double value) { values_[row * 4 + column] = value; }
  // The twelve stored values in their order.
  const std::array<double, kSize>& values() const { return values_; }
  std::array<double, kSize>& values() { return values_; }
  void setTranslation(double x, double y, double z);

  // This transform becomes this * Rx(angle): a turn about its own x axis;
  // the translation stays where it was.
  Transform& applyRx(double angle);

  // "Transform = [\n    1.0000, 0.0000, ..." with four decimals rounded half
  // up from the shortest decimal of each value, the implicit last row
  // included.
  std::string toString() const;

 private:
  std::array<double, kSize> values_;
};

class RotationOps {
 public:
  RotationOps() = delete;
  // Overwrite the rotation block with the right-handed rotation about x or
  // z by the angle (radians); the translation is left as it was.
  static Transform& rotX(Transform& transform, double angle);
  static Transform& rotZ(Transform& transform, double angle);
};

}  // namespace vaxo::math::data
