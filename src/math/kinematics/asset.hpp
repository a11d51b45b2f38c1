#pragma once
// The mesh asset table: 47 constant entries, each a mesh file name and the
// alignment that places the mesh in the frame of the body using it. The
// entries are a constexpr table (ordinal = index) and compare by identity;
// the alignments are built on first use with the rotations of Transform, so
// they carry the residues of sin(pi) and cos(pi/2), and are read-only after.
// Any thread may use the table; the first use builds it once.
//
//   const Asset& k4 = Asset::of(Asset::K4);   // k4.meshFile() == "K4.obj"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "math/data/transform.hpp"

namespace vaxo::math::kinematics {

class Asset {
 public:
  enum Ordinal : std::uint8_t {
    Part00, Part01, K4HeavyBracket_Left_Inside, K4HeavyBracket_Left_Outside, K4HeavyBracket_Right_Inside,
    K4HeavyBracket_Right_Outside, Part06_Left, Part06_Right, Part08, Part09, Gripper, M7LightBracket_Right,
    M7LightBracket_Left, M7HeavyBracket_Inside, M7HeavyBracket_Inside_Flip, M7HeavyBracket_Outside,
    M7HeavyBracket_Outside_Flip, Part17_Inside, Part17_Outside, Part19, Part20, Part21,
    LightRightAngleBracket_55_Right, LightRightAngleBracket_55_Left, HeavyRightAngleBracket_Inside_55_Right,
    HeavyRightAngleBracket_Inside_55_Left, HeavyRightAngleBracket_Outside_55_Right,
    HeavyRightAngleBracket_Outside_55_Left, OutputTubeAdapter_Size_55, InputTubeAdapter_Size_55,
    InputTubeAdapter_Size_55_To_Size_35, OutputInlineAdapter_55, InputInlineAdapter_55, Part33, K4LightBracket_Left,
    K4LightBracket_Right, Part36, Part37, M7, K4, K7, P4, P7, P27, M27, W27, Phone,
  };
  static constexpr std::size_t kCount = 47;

  // How an alignment is built from the identity.
  enum class Alignment : std::uint8_t { kIdentity, kRzPi, kRxHalfPi, kRxMinusHalfPi, kRzPiRxHalfPi, kRzPiRxPi, kM27 };

  static const Asset& of(Ordinal ordinal);
  // A new list of all entries in declaration order.
  static std::vector<const Asset*> values();
  // The entry whose constant name is exactly the text; std::invalid_argument otherwise.
  static const Asset& valueOf(std::string_view name);
  // The fixed list of twelve entries that a picker would offer.
  static const std::array<const Asset*, 12>& SELECTION();

  std::string_view name() const { return name_; }
  int ordinal() const { return ordinal_; }
  std::string_view meshFile() const { return meshFile_; }
  const data::Transform& alignment() const;

  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;

 private:
  struct Table;
  constexpr Asset(std::string_view name, std::uint8_t ordinal, std::string_view meshFile, Alignment alignment)
      : name_(name), meshFile_(meshFile), ordinal_(ordinal), alignment_(alignment) {}

  std::string_view name_;
  std::string_view meshFile_;
  std::uint8_t ordinal_;
  Alignment alignment_;  // the recipe; the transform itself is built on first use
};

}  // namespace vaxo::math::kinematics
