#include "math/kinematics/asset.hpp"

#include <numbers>

#include "math/kinematics/catalogue_errors.hpp"

namespace vaxo::math::kinematics {

struct Asset::Table {
  static const std::array<Asset, kCount>& entries() {
    using A = Alignment;
    static constexpr std::array<Asset, kCount> kEntries = {{
        {"Part00", 0, "Part00.obj", A::kIdentity},
        {"Part01", 1, "Part01.obj", A::kRzPiRxPi},
        {"K4HeavyBracket_Left_Inside", 2, "K4HeavyBracket_Left_Inside.obj", A::kIdentity},
        {"K4HeavyBracket_Left_Outside", 3, "K4HeavyBracket_Left_Outside.obj", A::kIdentity},
        {"K4HeavyBracket_Right_Inside", 4, "K4HeavyBracket_Right_Inside.obj", A::kIdentity},
        {"K4HeavyBracket_Right_Outside", 5, "K4HeavyBracket_Right_Outside.obj", A::kIdentity},
        {"Part06_Left", 6, "Part06_Left.obj", A::kIdentity},
        {"Part06_Right", 7, "Part06_Right.obj", A::kIdentity},
        {"Part08", 8, "Part08.obj", A::kIdentity},
        {"Part09", 9, "Part09.obj", A::kIdentity},
        {"Gripper", 10, "Gripper.obj", A::kIdentity},
        // The left light brackets show the right one's mesh turned about z.
        {"M7LightBracket_Right", 11, "M7LightBracket.obj", A::kIdentity},
        {"M7LightBracket_Left", 12, "M7LightBracket.obj", A::kRzPi},
        {"M7HeavyBracket_Inside", 13, "M7HeavyBracket_Inside.obj", A::kIdentity},
        {"M7HeavyBracket_Inside_Flip", 14, "M7HeavyBracket_Inside_Flip.obj", A::kIdentity},
        {"M7HeavyBracket_Outside", 15, "M7HeavyBracket_Outside.obj", A::kIdentity},
        {"M7HeavyBracket_Outside_Flip", 16, "M7HeavyBracket_Outside_Flip.obj", A::kIdentity},
        {"Part17_Inside", 17, "Part17_Inside.obj", A::kIdentity},
        {"Part17_Outside", 18, "Part17_Outside.obj", A::kIdentity},
        {"Part19", 19, "Part19.obj", A::kIdentity},
        {"Part20", 20, "Part20.obj", A::kIdentity},
        {"Part21", 21, "Part21.obj", A::kIdentity},
        {"LightRightAngleBracket_55_Right", 22, "LightRightAngleBracket_55.obj", A::kIdentity},
        {"LightRightAngleBracket_55_Left", 23, "LightRightAngleBracket_55.obj", A::kRzPi},
        {"HeavyRightAngleBracket_Inside_55_Right", 24, "HeavyRightAngleBracket_Inside_55_Right.obj", A::kRzPiRxHalfPi},
        {"HeavyRightAngleBracket_Inside_55_Left", 25, "HeavyRightAngleBracket_Inside_55_Left.obj", A::kRxHalfPi},
        {"HeavyRightAngleBracket_Outside_55_Right", 26, "HeavyRightAngleBracket_Outside_55_Right.obj",
         A::kRzPiRxHalfPi},
        {"HeavyRightAngleBracket_Outside_55_Left", 27, "HeavyRightAngleBracket_Outside_55_Left.obj", A::kRxHalfPi},
        {"OutputTubeAdapter_Size_55", 28, "OutputTubeAdapter_Size_55.obj", A::kRzPiRxHalfPi},
        {"InputTubeAdapter_Size_55", 29, "InputTubeAdapter_Size_55.obj", A::kRxMinusHalfPi},
        {"InputTubeAdapter_Size_55_To_Size_35", 30, "InputTubeAdapter_Size_55_To_Size_35.obj", A::kRxMinusHalfPi},
        {"OutputInlineAdapter_55", 31, "OutputInlineAdapter_55.obj", A::kRxHalfPi},
        {"InputInlineAdapter_55", 32, "InputInlineAdapter_55.obj", A::kRxMinusHalfPi},
        {"Part33", 33, "Part33.obj", A::kIdentity},
        {"K4LightBracket_Left", 34, "K4LightBracket_Left.obj", A::kIdentity},
        {"K4LightBracket_Right", 35, "K4LightBracket_Right.obj", A::kIdentity},
        {"Part36", 36, "Part36.obj", A::kIdentity},
        {"Part37", 37, "Part37.obj", A::kIdentity},
        {"M7", 38, "M7.obj", A::kIdentity},
        {"K4", 39, "K4.obj", A::kIdentity},
        {"K7", 40, "K7.obj", A::kIdentity},
        {"P4", 41, "P4.obj", A::kIdentity},
        {"P7", 42, "P7.obj", A::kIdentity},
        {"P27", 43, "P27.obj", A::kRxHalfPi},
        {"M27", 44, "M27.obj", A::kM27},
        {"W27", 45, "W27.obj", A::kIdentity},
        {"Phone", 46, "Phone.obj", A::kRxHalfPi},
    }};
    return kEntries;
  }

  static data::Transform build(Alignment alignment) {
    constexpr double kPi = std::numbers::pi;
    data::Transform t;
    switch (alignment) {
      case Alignment::kIdentity:
        break;
      case Alignment::kRzPi:
        data::RotationOps::rotZ(t, kPi);
        break;
      case Alignment::kRxHalfPi:
        data::RotationOps::rotX(t, kPi / 2);
        break;
      case Alignment::kRxMinusHalfPi:
        data::RotationOps::rotX(t, -kPi / 2);
        break;
      case Alignment::kRzPiRxHalfPi:
        data::RotationOps::rotZ(t, kPi).setTranslation(0.0, 0.0, 0.0);
        t.applyRx(kPi / 2);
        break;
      case Alignment::kRzPiRxPi:
        data::RotationOps::rotZ(t, kPi).setTranslation(0.0, 0.0, 0.0);
        t.applyRx(kPi);
        break;
      case Alignment::kM27:
        t.applyRx(kPi / 2);
        t.setTranslation(0.0, 0.0, 0.0575);
        break;
    }
    return t;
  }

  static const std::array<data::Transform, kCount>& alignments() {
    static const std::array<data::Transform, kCount> kAlignments = [] {
      std::array<data::Transform, kCount> built;
      for (std::size_t i = 0; i < kCount; ++i) built[i] = build(entries()[i].alignment_);
      return built;
    }();
    return kAlignments;
  }
};

const Asset& Asset::of(Ordinal ordinal) { return Table::entries()[ordinal]; }

std::vector<const Asset*> Asset::values() {
  std::vector<const Asset*> all;
  all.reserve(kCount);
  for (const Asset& entry : Table::entries()) all.push_back(&entry);
  return all;
}

const Asset& Asset::valueOf(std::string_view name) {
  for (const Asset& entry : Table::entries()) {
    if (entry.name_ == name) return entry;
  }
  throw noSuchConstant("vaxo.math.kinematics.Asset", name);
}

const std::array<const Asset*, 12>& Asset::SELECTION() {
  static const std::array<const Asset*, 12> kSelection = {
      &of(Part00), &of(Part01), &of(Part09),  &of(Part20),
      &of(K4),     &of(K7),     &of(K4LightBracket_Right), &of(K4HeavyBracket_Right_Outside),
      &of(M7),     &of(M7LightBracket_Right), &of(M7HeavyBracket_Outside), &of(Gripper),
  };
  return kSelection;
}

const data::Transform& Asset::alignment() const { return Table::alignments()[ordinal_]; }

}  // namespace vaxo::math::kinematics
