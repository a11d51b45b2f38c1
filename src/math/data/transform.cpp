#include "math/data/transform.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "util/fd_libm_trig.hpp"
#include "wirelet/schubfach.hpp"

namespace vaxo::math::data {
namespace {

using vaxo::util::FdLibmTrig;

// Appends value with exactly four decimals, rounded half up (away from zero
// on a tie) from its shortest decimal, as a %.4f of a digit string would.
void appendFourDecimals(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::signbit(value)) out += '-';
  const double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) {
    out += "Infinity";
    return;
  }
  if (magnitude == 0.0) {
    out += "0.0000";
    return;
  }
  const wirelet::Schubfach::Decimal decimal = wirelet::Schubfach::shortest(magnitude);
  const std::string digits = std::to_string(decimal.significand);
  // The value is 0.digits * 10^point.
  const std::int64_t point = static_cast<std::int64_t>(digits.size()) + decimal.exponent;
  constexpr std::int64_t kDecimals = 4;
  // Every digit up to the fourth decimal, leading and trailing zeros filled in.
  std::string kept;
  const std::int64_t keptLength = (point > 0 ? point : 0) + kDecimals;
  kept.reserve(static_cast<std::size_t>(keptLength) + 1);
  auto digitAt = [&](std::int64_t position) -> char {  // position 0 is the first digit after 10^point
    const std::int64_t index = position;
    if (index < 0 || index >= static_cast<std::int64_t>(digits.size())) return '0';
    return digits[static_cast<std::size_t>(index)];
  };
  // Position of the first kept digit relative to the digit string.
  const std::int64_t first = point > 0 ? 0 : point;
  for (std::int64_t i = 0; i < keptLength; ++i) kept += digitAt(first + i);
  if (digitAt(first + keptLength) >= '5') {
    std::size_t i = kept.size();
    for (; i > 0; --i) {
      if (kept[i - 1] == '9') {
        kept[i - 1] = '0';
      } else {
        ++kept[i - 1];
        break;
      }
    }
    if (i == 0) kept.insert(kept.begin(), '1');
  }
  const std::size_t integerLength = kept.size() - static_cast<std::size_t>(kDecimals);
  if (integerLength == 0) {
    out += '0';
  } else {
    out.append(kept, 0, integerLength);
  }
  out += '.';
  out.append(kept, integerLength, static_cast<std::size_t>(kDecimals));
}

}  // namespace

Transform::Transform() noexcept : values_{1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0} {}

void Transform::setTranslation(double x, double y, double z) {
  set(0, 3, x);
  set(1, 3, y);
  set(2, 3, z);
}

Transform& Transform::applyRx(double angle) {
  const double c = FdLibmTrig::Cos::compute(angle);
  const double s = FdLibmTrig::Sin::compute(angle);
  for (std::size_t row = 0; row < 3; ++row) {
    const double a = get(row, 0);
    const double b = get(row, 1);
    const double d = get(row, 2);
    const double e = get(row, 3);
    // The products with zero stay: they spread NaN and infinities and decide
    // the sign of a zero result.
    set(row, 0, a + b * 0.0 + d * 0.0);
    set(row, 1, a * 0.0 + b * c + d * s);
    set(row, 2, a * 0.0 + b * (-s) + d * c);
    set(row, 3, a * 0.0 + b * 0.0 + d * 0.0 + e);
  }
  return *this;
}

std::string Transform::toString() const {
  std::string out = "Transform = [\n";
  const std::array<double, 16> all = {values_[0], values_[1], values_[2],  values_[3],  values_[4], values_[5],
                                      values_[6], values_[7], values_[8],  values_[9],  values_[10], values_[11],
                                      0.0,        0.0,        0.0,         1.0};
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i % 4 == 0) out += "    ";
    appendFourDecimals(out, all[i]);
    if (i == all.size() - 1) {
      out += " ]\n";
    } else if (i % 4 == 3) {
      out += ",\n";
    } else {
      out += ", ";
    }
  }
  return out;
}

Transform& RotationOps::rotX(Transform& transform, double angle) {
  const double c = FdLibmTrig::Cos::compute(angle);
  const double s = FdLibmTrig::Sin::compute(angle);
  transform.set(0, 0, 1.0);
  transform.set(0, 1, 0.0);
  transform.set(0, 2, 0.0);
  transform.set(1, 0, 0.0);
  transform.set(1, 1, c);
  transform.set(1, 2, -s);
  transform.set(2, 0, 0.0);
  transform.set(2, 1, s);
  transform.set(2, 2, c);
  return transform;
}

Transform& RotationOps::rotZ(Transform& transform, double angle) {
  const double c = FdLibmTrig::Cos::compute(angle);
  const double s = FdLibmTrig::Sin::compute(angle);
  transform.set(0, 0, c);
  transform.set(0, 1, -s);
  transform.set(0, 2, 0.0);
  transform.set(1, 0, s);
  transform.set(1, 1, c);
  transform.set(1, 2, 0.0);
  transform.set(2, 0, 0.0);
  transform.set(2, 1, 0.0);
  transform.set(2, 2, 1.0);
  return transform;
}

}  // namespace vaxo::math::data
