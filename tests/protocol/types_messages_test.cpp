// Wire, JSON and oracle checks of the shared value messages: Vector3,
// Quaternion, Wrench, Color, HighResPosition and Pid.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "protocol/protos/types/spatial.hpp"
#include "protocol/protos/types/values.hpp"
#include "wire_fixtures.hpp"

namespace vaxo::protocol {
namespace {

using protos::types::Color;
using protos::types::HighResPosition;
using protos::types::Pid;
using protos::types::Quaternion;
using protos::types::Vector3;
using protos::types::Wrench;
using testing::WireCase;
using testing::wireCase;

// A quiet NaN whose lowest mantissa bit is set, so its bits differ from the plain quiet NaN
// 0x7FC00000. Stored little-endian it would read 01 00 C0 7F, while vector_nan_canonical expects
// 00 00 C0 7F, which shows that the payload is dropped on writing.
const float kNaNWithPayload = std::bit_cast<float>(0x7FC00001u);

// Sets every field that pid_full expects, for both that case and the size test; changing a value
// here means changing both hex strings, the JSON text and perhaps the 75.
void fillPid(Pid& pid) {
  pid.setKp(1).setKi(1).setKd(1).setFf(1).setDeadZone(1).setIClamp(1).setPunch(1).setDWindowSize(1);
  pid.setMaxTargetValue(1).setMaxOutputValue(1).setTargetLowpassGain(1).setOutputLowpassGain(1);
  // The lone 2 sits in field 16, the only one with a two-byte tag: 16 * 8 + 5 = 133, written 85
  // 01. The explicit false still counts as present, so it is written as 70 00.
  pid.setMinTargetValue(1).setMinOutputValue(2).setEnabled(true).setDOnError(false);
}

// The order our encoder must produce: the floats first, then the two bools, fields 7 (38) and 14
// (70), at the end. The numbered order below is therefore only an input, which must decode to an
// equal message and encode again as this string.
const char* const kFullPidWire =
    "0D 0000803F 15 0000803F 1D 0000803F 25 0000803F 2D 0000803F 35 0000803F 45 0000803F 4D 0000803F"
    " 55 0000803F 5D 0000803F 65 0000803F 6D 0000803F 7D 0000803F 85 01 00000040 38 01 70 00";
// The same fields in field-number order.
const char* const kFullPidByNumber =
    "0D 0000803F 15 0000803F 1D 0000803F 25 0000803F 2D 0000803F 35 0000803F 38 01 45 0000803F"
    " 4D 0000803F 55 0000803F 5D 0000803F 65 0000803F 6D 0000803F 70 00 7D 0000803F 85 01 00000040";

// Each row gives a fill function, the exact bytes and JSON it must yield, and optionally further
// inputs that must decode to the same message. Fields that were not set appear in neither output,
// whereas fields set to zero or false do, as quaternion_identity and pid_enabled_false show.
std::vector<WireCase> typesCases() {
  const std::string vector3 = "vaxo.protocol.protos.types.Vector3";
  const std::string quaternion = "vaxo.protocol.protos.types.Quaternion";
  const std::string wrench = "vaxo.protocol.protos.types.Wrench";
  const std::string color = "vaxo.protocol.protos.types.Color";
  const std::string position = "vaxo.protocol.protos.types.HighResPosition";
  const std::string pid = "vaxo.protocol.protos.types.Pid";
  // A tag is field number * 8 + wire type, so 15 is field 2 as a 32-bit value and 10 is field 2 as
  // a varint. Varints carry seven bits per byte, low bits first: 255 becomes FF 01. Floats are
  // little-endian, so 1.0f (0x3F800000) reads 0000803F.
  return {
      wireCase<Vector3>("vector_empty", vector3, [](Vector3&) {}, "", "{}",
                        {"0D 0000803F"}),  // field 1 is not a Vector3 field
      wireCase<Vector3>("vector_x", vector3, [](Vector3& v) { v.setX(1); }, "15 0000803F", R"({"x":1})"),
      wireCase<Vector3>("vector_any_order", vector3, [](Vector3& v) { v.setX(1).setY(2).setZ(-0.5f); },
                        "15 0000803F 1D 00000040 25 000000BF", R"({"x":1,"y":2,"z":-0.5})",
                        {"25 000000BF 1D 00000040 15 0000803F"}),
      wireCase<Vector3>("vector_nan_canonical", vector3, [](Vector3& v) { v.setX(kNaNWithPayload); },
                        "15 0000C07F", R"({"x":"NaN"})"),
      wireCase<Quaternion>("quaternion_identity", quaternion,
                           [](Quaternion& q) { q.setW(1).setX(0).setY(0).setZ(0); },
                           "0D 0000803F 15 00000000 1D 00000000 25 00000000", R"({"w":1,"x":0,"y":0,"z":0})"),
      wireCase<Quaternion>("quaternion_w", quaternion, [](Quaternion& q) { q.setW(1); }, "0D 0000803F",
                           R"({"w":1})"),
      wireCase<Wrench>("wrench_empty_force", wrench, [](Wrench& w) { w.getMutableForce(); }, "0A 00",
                       R"({"force":{}})"),
      wireCase<Wrench>("wrench_both", wrench,
                       [](Wrench& w) {
                         // The mutable getter alone makes the nested message present, which is why
                         // wrench_empty_force writes 0A 00. Here the body is one tag byte and four
                         // float bytes, hence the length 05 after 0A.
                         w.getMutableForce().setX(1);
                         w.getMutableTorque().setZ(2);
                       },
                       "0A 05 15 0000803F 12 05 25 00000040", R"({"force":{"x":1},"torque":{"z":2}})",
                       {"12 05 25 00000040 0A 05 15 0000803F"}),
      wireCase<Color>("color_red", color, [](Color& c) { c.setR(255); }, "10 FF 01", R"({"r":255})",
                      {"08 05 10 FF 01"}),  // field 1 is skipped
      wireCase<Color>("color_all", color, [](Color& c) { c.setR(255).setG(255).setB(255).setA(255); },
                      "10 FF 01 18 FF 01 20 FF 01 28 FF 01", R"({"r":255,"g":255,"b":255,"a":255})"),
      wireCase<Color>("color_unsigned", color, [](Color& c) { c.setR(0xFFFFFFFFu); }, "10 FF FF FF FF 0F",
                      R"({"r":4294967295})"),
      wireCase<HighResPosition>("position_turns", position,
                                [](HighResPosition& p) { p.setRevolutions(15).setOffset(5.7522206f); },
                                "08 1E 15 3112B840", R"({"revolutions":15,"offset":5.7522206})"),
      wireCase<HighResPosition>("position_negative_turns", position,
                                [](HighResPosition& p) { p.setRevolutions(-15).setOffset(-5.7522206f); },
                                "08 1D 15 3112B8C0", R"({"revolutions":-15,"offset":-5.7522206})"),
      wireCase<HighResPosition>(
          "position_extreme_turns", position,
          [](HighResPosition& p) {
            // Revolutions are zigzag encoded: 15 becomes 30 (1E) and -15 becomes 29 (1D). The
            // minimum maps to 2^64 - 1, the longest varint at ten bytes. JSON has no infinity
            // literal, so the offset is expected as a string.
            p.setRevolutions(std::numeric_limits<std::int64_t>::min())
                .setOffset(-std::numeric_limits<float>::infinity());
          },
          "08 FF FF FF FF FF FF FF FF FF 01 15 000080FF",
          R"({"revolutions":-9223372036854775808,"offset":"-Infinity"})"),
      wireCase<Pid>("pid_full", pid, fillPid, kFullPidWire,
                    R"({"kp":1,"ki":1,"kd":1,"ff":1,"deadZone":1,"iClamp":1,"punch":1,"dWindowSize":1,)"
                    R"("maxTargetValue":1,"maxOutputValue":1,"targetLowpassGain":1,"outputLowpassGain":1,)"
                    R"("minTargetValue":1,"minOutputValue":2,"enabled":true,"dOnError":false})",
                    {kFullPidByNumber}),
      wireCase<Pid>("pid_enabled_false", pid, [](Pid& p) { p.setEnabled(false); }, "38 00",
                    R"({"enabled":false})"),
  };
}

TEST(TypesMessagesTest, WireFixtures) {
  // The checks in runWireCase are non-fatal expectations traced with the case name, so one
  // mismatch does not hide the results of later rows.
  for (const WireCase& c : typesCases()) testing::runWireCase(c);
}

TEST(TypesMessagesTest, GoogleProtobufAgreesBothWays) {
  // The name must be the full protobuf name of the template argument, since it is passed
  // separately from the C++ type.
  vaxo::testing::checkAgainstOracle<Vector3>(vaxo::testing::oracle(), "vaxo.protocol.protos.types.Vector3");
  vaxo::testing::checkAgainstOracle<Quaternion>(vaxo::testing::oracle(), "vaxo.protocol.protos.types.Quaternion");
  vaxo::testing::checkAgainstOracle<Wrench>(vaxo::testing::oracle(), "vaxo.protocol.protos.types.Wrench");
  vaxo::testing::checkAgainstOracle<Color>(vaxo::testing::oracle(), "vaxo.protocol.protos.types.Color");
  vaxo::testing::checkAgainstOracle<HighResPosition>(vaxo::testing::oracle(), "vaxo.protocol.protos.types.HighResPosition");
  vaxo::testing::checkAgainstOracle<Pid>(vaxo::testing::oracle(), "vaxo.protocol.protos.types.Pid");
}

TEST(TypesMessagesTest, FullPidIs75Bytes) {
  Pid pid;
  fillPid(pid);
  // Thirteen floats with one-byte tags take 13 * 5 = 65 bytes, field 16 takes 6, and the two bools
  // take 2 each: 65 + 6 + 4 = 75.
  EXPECT_EQ(pid.getSerializedSize(), 75);
}

TEST(TypesMessagesTest, NewMessagesHoldNaNDefaults) {
  const Vector3 v;
  const Quaternion q;
  const HighResPosition p;
  const Pid pid;
  // NaN compares unequal even to itself, so these defaults need isnan rather than EXPECT_EQ.
  EXPECT_TRUE(std::isnan(v.getX()) && std::isnan(v.getY()) && std::isnan(v.getZ()));
  EXPECT_TRUE(std::isnan(q.getW()) && std::isnan(q.getZ()));
  EXPECT_TRUE(std::isnan(p.getOffset()));
  // Integers and bools have no NaN, so their defaults are 0 and false; only the has-accessors can
  // tell these from a value that was set.
  EXPECT_EQ(p.getRevolutions(), 0);
  EXPECT_TRUE(std::isnan(pid.getKp()) && std::isnan(pid.getMinOutputValue()));
  EXPECT_FALSE(pid.getEnabled());
  EXPECT_EQ(Color().getR(), 0u);
}

TEST(TypesMessagesTest, FloatEqualityByCanonicalPattern) {
  Vector3 nanA, nanB, plusZero, minusZero;
  nanA.setX(std::numeric_limits<float>::quiet_NaN());
  nanB.setX(kNaNWithPayload);
  plusZero.setX(0.0f);
  minusZero.setX(-0.0f);
  // Both NaNs reduce to one pattern and match, while 0.0f and -0.0f differ in the sign bit and do
  // not, the reverse of what the == operator gives for floats.
  EXPECT_TRUE(nanA.equals(nanB));
  EXPECT_FALSE(plusZero.equals(minusZero));
  Pid presentNaN;
  presentNaN.setKp(std::numeric_limits<float>::quiet_NaN());
  // Reading kp gives NaN on both sides, so presence alone makes these two differ.
  EXPECT_FALSE(presentNaN.equals(Pid()));
}

TEST(TypesMessagesTest, WrenchMergeAndClearReachTheVectors) {
  Wrench target;
  target.getMutableForce().setY(2);
  target.getMutableTorque().setZ(3);
  Wrench other;
  other.getMutableForce().setX(1);
  // The merge goes field by field inside the nested vector: x arrives from other, y stays 2
  // because other never set it, and the torque survives because other has none.
  target.mergeFrom(other);
  EXPECT_EQ(target.getForce().getX(), 1);
  EXPECT_EQ(target.getForce().getY(), 2);
  EXPECT_TRUE(target.hasTorque());

  // A wrench with presence clears both vectors, present or not.
  target.clear();
  EXPECT_FALSE(target.getForce().hasX());
  EXPECT_FALSE(target.getTorque().hasZ());
  // Y held 2 before the clear, so this shows that the value itself goes back to its NaN default,
  // not just the presence flag.
  EXPECT_TRUE(std::isnan(target.getForce().getY()));
}

}  // namespace
}  // namespace vaxo::protocol
