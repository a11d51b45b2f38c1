#pragma once
// The 18 brackets of the catalogue: label (equal to the constant name), the
// actuator series it fits, the side it mounts on and its mesh. A constexpr
// table (ordinal = index) of constants that compare by identity; immutable,
// shared by all threads.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "math/kinematics/asset.hpp"

namespace vaxo::math::kinematics::bodies {

class Bracket {
 public:
  enum Ordinal : std::uint8_t {
    K4LightLeft, K4LightRight, K4HeavyLeftInside, K4HeavyLeftOutside, K4HeavyRightInside, K4HeavyRightOutside,
    M7LightLeft, M7LightRight, M7HeavyLeftInside, M7HeavyLeftOutside, M7HeavyRightInside, M7HeavyRightOutside,
    M27LightLeft, M27LightRight, M27HeavyLeftInside, M27HeavyLeftOutside, M27HeavyRightInside, M27HeavyRightOutside,
  };
  static constexpr std::size_t kCount = 18;

  enum class BracketSeries : std::uint8_t { K4, M7, M27 };
  enum class BracketMounting : std::uint8_t { LEFT, RIGHT, RIGHT_INSIDE, RIGHT_OUTSIDE, LEFT_INSIDE, LEFT_OUTSIDE };

  static const Bracket& of(Ordinal ordinal);
  static std::vector<const Bracket*> values();
  static const Bracket& valueOf(std::string_view name);

  std::string_view name() const { return name_; }
  int ordinal() const { return ordinal_; }
  std::string_view label() const { return name_; }
  BracketSeries series() const { return series_; }
  BracketMounting mounting() const { return mounting_; }
  const Asset& asset() const { return Asset::of(asset_); }

  Bracket(const Bracket&) = delete;
  Bracket& operator=(const Bracket&) = delete;

 private:
  struct Table;
  constexpr Bracket(std::string_view name, std::uint8_t ordinal, BracketSeries series, BracketMounting mounting,
                    Asset::Ordinal asset)
      : name_(name), ordinal_(ordinal), series_(series), mounting_(mounting), asset_(asset) {}

  std::string_view name_;
  std::uint8_t ordinal_;
  BracketSeries series_;
  BracketMounting mounting_;
  Asset::Ordinal asset_;
};

}  // namespace vaxo::math::kinematics::bodies
