// The motor-driver configuration document: reading through its strict
// schemas and copying into the outgoing message, as tables of the format's
// documented cases.

#include "core/io/xml/motordriver/motor_driver_format.hpp"

#include "core/io/xml/motordriver/value_conversions.hpp"
#include "protocol/protos/motordriver/motor_driver.hpp"
#include "protocol/protos/settings/settings.hpp"
#include "protocol/protos/types/values.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace vaxo::core::io::xml::motordriver {
namespace {

using util::XmlPullReader;
using util::XmlStreamError;
using util::XSchemaBase;
using Format = MotorDriverFormat;
using protocol::protos::core::RootMessage;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The reader and the text it is given are used only within this call; the returned record is what
// the tests keep.
Format::MotorDriverXml read(std::string_view text) {
  XmlPullReader reader(text);
  return XSchemaBase::readXml(Format::MotorDriverXml::schema(), reader);
}

// Starts from a fresh message, so whatever a test finds present was put there by toProtocol.
// NothingPresentIsCleared needs earlier content and therefore builds its own.
RootMessage send(std::string_view text) {
  RootMessage message;
  read(text).toProtocol(message);
  return message;
}

// Catches XmlStreamError alone, so an exception of an unrelated type escapes and fails the test. A
// document that reads gives "no error", which matches no expected message.
std::string errorOf(std::string_view text) {
  try {
    read(text);
  } catch (const XmlStreamError& error) {
    return error.what();
  }
  return "no error";
}

// Returns a reference into the message, so the message has to outlive it. Passing a temporary
// works only within a single full expression.
const auto& driverOf(const RootMessage& m) { return m.getSettings().getMotorDriver(); }

// Compares bits because == calls 0.0f and -0.0f equal, and the sign of zero has to survive the
// narrowing.
bool sameFloat(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

TEST(ValueConversionsTest, TruncateSaturateAndKeepTheBits) {
  // Fractions are cut toward zero, NaN becomes 0, and values outside the range stop at its ends:
  // 1e12 gives 2147483647. The smallest value is spelled -2147483647 - 1 because 2147483648 does
  // not fit an int before the minus is applied.
  const std::pair<double, std::int32_t> truncations[] = {
      {2.9, 2},    {-2.9, -2},        {kNaN, 0},           {kInf, 2147483647},          {-kInf, -2147483647 - 1},
      {1e12, 2147483647}, {2147483647.5, 2147483647}, {-2147483648.9, -2147483647 - 1}, {-0.0, 0}, {4095.9, 4095},
  };
  for (const auto& [value, expected] : truncations) EXPECT_EQ(truncateToInt32(value), expected) << value;
  // Negative numbers keep their 32 bits when stored unsigned: -1 turns into 4294967295, which is
  // 2^32 - 1.
  EXPECT_EQ(twosComplementBits(-1), 4294967295u);
  EXPECT_EQ(twosComplementBits(std::numeric_limits<std::int32_t>::min()), 2147483648u);

  const float maxFloat = std::numeric_limits<float>::max();
  // The two hexadecimal rows sit at the rounding limit. Halfway between the largest float and
  // 2^128 lies 0x1.ffffffp127, which goes to infinity; the double just below it still rounds down
  // to the largest float. At the other end 1e-50 is too small for a float and becomes 0.
  const std::pair<double, float> narrowings[] = {
      {0.1, 0.1f},
      {1e40, std::numeric_limits<float>::infinity()},
      {-1e40, -std::numeric_limits<float>::infinity()},
      {static_cast<double>(maxFloat), maxFloat},
      {0x1.fffffefffffffp127, maxFloat},
      {0x1.ffffffp127, std::numeric_limits<float>::infinity()},
      {1e-50, 0.0f},
      {-0.0, -0.0f},
  };
  for (const auto& [value, expected] : narrowings) EXPECT_TRUE(sameFloat(toFloat(value), expected)) << value;
  // Checked apart from the table, because a NaN's payload bits are not part of what is promised.
  EXPECT_TRUE(std::isnan(toFloat(kNaN)));
}

TEST(MotorDriverFormatTest, AnEmptyRootMarksOnlyTheMotorDriverPart) {
  // The root alone marks the motor driver part as present, with a serialized size of 0. The
  // actuator part is left unmarked, since only a gear train leads there.
  const RootMessage message = send("<motor_driver/>");
  EXPECT_TRUE(message.getSettings().hasMotorDriver());
  EXPECT_FALSE(message.getSettings().hasActuator());
  EXPECT_EQ(driverOf(message).computeSerializedSize(), 0);
  EXPECT_TRUE(read("<MOTOR_DRIVER/>").equals(Format::MotorDriverXml{}));
}

TEST(MotorDriverFormatTest, RefusesWhatTheFormatDoesNotName) {
  struct Case {
    const char* document;
    const char* message;
  };
  // The position is that of the start tag, even when an attribute is at fault. <motor_driver>
  // takes 14 characters, so its first child begins at column 15; adding <controller> with 12 and
  // <foc_iq_gains> with 14 puts <x/> at column 41.
  const Case cases[] = {
      {"<motor_driver version='1'/>", "ParseError at [row,col]:[1,1]\nMessage: Unknown attribute for <motor_driver>: \"version\""},
      {"<motor_driver><brake/></motor_driver>",
       "ParseError at [row,col]:[1,15]\nMessage: Encountered unknown nested element inside <motor_driver>: <brake>"},
      {"<driver/>", "ParseError at [row,col]:[1,1]\nMessage: Expected root element <motor_driver> but found <driver>"},
      {"<motor_driver><board switching_frequency='1'/></motor_driver>",
       "ParseError at [row,col]:[1,15]\nMessage: Unknown attribute for <board>: \"switching_frequency\""},
      {"<motor_driver><motor pole_pairs='7.0'/></motor_driver>",
       "ParseError at [row,col]:[1,15]\nMessage: Failed to parse attribute \"pole_pairs\"=\"7.0\": For input string: \"7.0\""},
      {"<motor_driver><board control_divider='1e3'/></motor_driver>",
       "ParseError at [row,col]:[1,15]\nMessage: Failed to parse attribute \"control_divider\"=\"1e3\": For input string: \"1e3\""},
      {"<motor_driver><controller><foc_iq_gains><x/></foc_iq_gains></controller></motor_driver>",
       "ParseError at [row,col]:[1,41]\nMessage: Encountered unknown nested element inside <foc_iq_gains>: <x>"},
      {"<motor_driver><encoders hall_switches='1'/></motor_driver>",
       "ParseError at [row,col]:[1,15]\nMessage: Unknown attribute for <encoders>: \"hall_switches\""},
  };
  // The whole message is compared, position included, so a change in the wording or the reported
  // place shows up here.
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.document), c.message) << c.document;
}

TEST(MotorDriverFormatTest, MotorValuesReachTheMessageNarrowed) {
  // Element and attribute names match in any case, as Motor and POLE_PAIRS show.
  const RootMessage message = send(
      "<motor_driver><Motor POLE_PAIRS='-1' torque_constant='0.1' max_motor_speed='1e40' max_winding_current='nan'"
      " rotor_inertia='NaN' winding_resistance='-INF'/></motor_driver>");
  const auto& motor = driverOf(message).getMotor();
  // The document's -1 is accepted and carried in an unsigned field by its bits.
  EXPECT_EQ(motor.getPolePairs(), 4294967295u);
  EXPECT_TRUE(sameFloat(motor.getTorqueConstant(), 0.1f));
  // 1e40 is a valid double but too large for a float, so narrowing yields infinity and not an
  // error.
  EXPECT_EQ(motor.getMaxMotorSpeed(), std::numeric_limits<float>::infinity());
  // The spelling decides: "nan" leaves the field unset, while "NaN" in rotor_inertia is sent as a
  // value that is present.
  EXPECT_FALSE(motor.hasMaxWindingCurrent());
  EXPECT_TRUE(motor.hasRotorInertia());
  EXPECT_TRUE(std::isnan(motor.getRotorInertia()));
  EXPECT_EQ(motor.getWindingResistance(), -std::numeric_limits<float>::infinity());
  EXPECT_FALSE(motor.hasSpeedConstant());
}

TEST(MotorDriverFormatTest, TheLaterOfTwoElementsReplacesTheFirstWhole) {
  const RootMessage message =
      send("<motor_driver><motor pole_pairs='3' speed_constant='2'/><motor speed_constant='5'/></motor_driver>");
  // No merging takes place: pole_pairs='3' from the first motor is gone because the second one
  // does not repeat it.
  EXPECT_FALSE(driverOf(message).getMotor().hasPolePairs());
  EXPECT_EQ(driverOf(message).getMotor().getSpeedConstant(), 5.0f);

  const RootMessage gains = send(
      "<motor_driver><controller><foc_id_gains k='1' ki='2'/><foc_id_gains ki='3'/></controller></motor_driver>");
  // The attribute k fills the kp field. It is unset here, since the later element has only ki, and
  // the replacement works at this inner level too.
  const auto& pid = driverOf(gains).getController().getFocIdGains();
  EXPECT_FALSE(pid.hasKp());
  EXPECT_EQ(pid.getKi(), 3.0f);
}

TEST(MotorDriverFormatTest, TheGearTrainGoesToTheActuator) {
  const RootMessage message = send(
      "<motor_driver><gear_train gear_ratio_numerator='-1' gear_ratio_denominator='0' efficiency='0.5'/></motor_driver>");
  // The motor driver part is still marked, although the only content went to the actuator part and
  // left it empty.
  EXPECT_TRUE(message.getSettings().hasMotorDriver());
  EXPECT_EQ(driverOf(message).computeSerializedSize(), 0);
  const auto& gear = message.getSettings().getActuator().getGearTrain();
  EXPECT_TRUE(message.getSettings().getActuator().hasGearTrain());
  EXPECT_EQ(gear.getGearRatioNumerator(), 4294967295u);
  // Zero counts as a given value, so presence has to be asked for separately from the number.
  EXPECT_TRUE(gear.hasGearRatioDenominator());
  EXPECT_EQ(gear.getGearRatioDenominator(), 0u);
  EXPECT_EQ(gear.getEfficiency(), 0.5f);
  EXPECT_FALSE(gear.hasMaxOutputTorque());
}

TEST(MotorDriverFormatTest, BoardIntegersAreTruncatedAndSaturated) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> filter;  // none: left unset
  };
  // The text is read as a double, truncated to a signed 32-bit integer and then stored by its
  // bits. So "-2.9" becomes -2 and then 4294967294, while "inf" stops at 2147483647, the signed
  // limit, and not at the unsigned one.
  const Case cases[] = {{"2.9", 2u}, {"-2.9", 4294967294u}, {"NaN", 0u}, {"nan", std::nullopt},
                        {"inf", 2147483647u}, {"-1", 4294967295u}, {"1e3", 1000u}};
  for (const Case& c : cases) {
    const RootMessage message =
        send("<motor_driver><board current_filter_size='" + std::string(c.text) + "'/></motor_driver>");
    const auto& board = driverOf(message).getBoard();
    // Holds for the "nan" row as well: the element marks the board even when it sets no field.
    EXPECT_TRUE(driverOf(message).hasBoard());
    // Presence is checked in each row, because "NaN" gives a present 0 that the value alone could
    // not tell from an unset field.
    EXPECT_EQ(board.hasCurrentFilterSize(), c.filter.has_value()) << c.text;
    if (c.filter) {
      EXPECT_EQ(board.getCurrentFilterSize(), *c.filter) << c.text;
    }
  }
  const RootMessage message = send(
      "<motor_driver><board current_sense_gain='1e3' winding_order='abc' hall_order='ACB' hall_offset='DEGREES_60'"
      " control_divider='4' min_duty_cycle='NaN'/></motor_driver>");
  const auto& board = driverOf(message).getBoard();
  // This attribute is read as a number and takes '1e3', whereas control_divider is read as an
  // integer and refuses the same text.
  EXPECT_EQ(board.getCurrentSenseGain(), 1000);
  // Winding orders match exactly, so the lower-case 'abc' is dropped without an error, while 'ACB'
  // below is recognised.
  EXPECT_FALSE(board.hasWindingOrder());
  EXPECT_EQ(board.getHallOrder(), 1);
  EXPECT_EQ(board.getHallOffset(), 1);
  EXPECT_EQ(board.getControlDivider(), 4u);
  // A floating-point field keeps NaN, unlike current_filter_size, where the conversion to an
  // integer turns it into 0.
  EXPECT_TRUE(std::isnan(board.getMinDutyCycle()));
}

TEST(MotorDriverFormatTest, ThermalModelAndCalibrationFillTheirOwnFields) {
  const RootMessage message = send(
      "<motor_driver><thermal_model user_value='25' temperature_source='USER' HOUSING_THERMAL_RESISTANCE='2'"
      " model_start_percentage='nan'/><board_calibration offset_i_bus='1.5' offset_v_c='-0'/></motor_driver>");
  const auto& thermal = driverOf(message).getThermalModel();
  // The attribute user_value fills the actuator temperature value, so the names differ between
  // document and message.
  EXPECT_EQ(thermal.getActuatorTemperatureValue(), 25.0f);
  EXPECT_EQ(thermal.getActuatorTemperatureSource(), 1);
  EXPECT_EQ(thermal.getHousingThermalResistance(), 2.0f);
  EXPECT_FALSE(thermal.hasWindingThermalResistance());
  EXPECT_FALSE(thermal.hasModelStartPercentage());
  const auto& calibration = driverOf(message).getBoardCalibration();
  EXPECT_EQ(calibration.getOffsetIBus(), 1.5f);
  // The sign of '-0' has to survive both the parsing and the narrowing to float.
  EXPECT_TRUE(std::signbit(calibration.getOffsetVC()));
  EXPECT_FALSE(calibration.hasOffsetIA());

  // The message is a temporary, which lives until the end of this full expression; keeping the
  // reference for a later statement would leave it dangling. In 'user' the case is wrong, so the
  // source stays unset.
  EXPECT_FALSE(driverOf(send("<motor_driver><thermal_model temperature_source='user'/></motor_driver>"))
                   .getThermalModel()
                   .hasActuatorTemperatureSource());
}

TEST(MotorDriverFormatTest, ControllerReadsModeWithoutApplyingIt) {
  const RootMessage message = send(
      "<motor_driver><controller mode='anything at all' SLEW_RATE_V='1e40' overmodulation='nan'>"
      "<FOC_IQ_GAINS k='2' ki='0.5' i_clamp='10'/><foc_id_gains/></controller></motor_driver>");
  const auto& controller = driverOf(message).getController();
  // Any text is accepted as mode, and none of it reaches the message.
  EXPECT_FALSE(controller.hasMode());
  EXPECT_FALSE(controller.hasOvermodulation());
  EXPECT_EQ(controller.getSlewRateV(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(controller.getFocIqGains().getKp(), 2.0f);
  EXPECT_EQ(controller.getFocIqGains().getKi(), 0.5f);
  EXPECT_EQ(controller.getFocIqGains().getIClamp(), 10.0f);
  // An empty gains element still marks its part as present, with nothing inside. This differs from
  // leaving the element out.
  EXPECT_TRUE(controller.hasFocIdGains());
  EXPECT_EQ(controller.getFocIdGains().computeSerializedSize(), 0);
}

TEST(MotorDriverFormatTest, EncodersTakeExactNamesAndTheirPorts) {
  // The first encoder_a2 says SPI_MA600 and is replaced whole by the second, although the two tags
  // are spelled in different case.
  const RootMessage message = send(
      "<motor_driver><encoders MOTOR_ENCODER='A1' output_encoder='HALLS' torque_source='DEFLECTION'"
      " deflection_encoder='b1'><encoder_a2 type='SPI_MA600'/><ENCODER_A2 type='QUADRATURE' direction='REVERSE'"
      " calibration_type='OFFSET_TABLE_256' absolute='TRUE' ticks_per_revolution='4095.9' position_filter_size='-1'"
      " velocity_filter_size='1e12' calibration_offset='inf'/><encoder_b1/><hall_switches absolute='yes'"
      " ticks_per_revolution='NaN'/></encoders></motor_driver>");
  const auto& encoders = driverOf(message).getEncoders();
  EXPECT_EQ(encoders.getMotorEncoderSelection(), 1);
  EXPECT_EQ(encoders.getOutputEncoderSelection(), 5);
  EXPECT_EQ(encoders.getTorqueSource(), 2);
  // Port names are case-sensitive: 'A1' is accepted for the motor encoder, but 'b1' is not a name
  // and leaves the selection unset.
  EXPECT_FALSE(encoders.hasDeflectionEncoderSelection());
  const auto& a2 = encoders.getEncoderA2Config();
  EXPECT_EQ(a2.getEncoderType(), 2);
  EXPECT_EQ(a2.getDirection(), 1);
  EXPECT_EQ(a2.getCalibrationType(), 2);
  EXPECT_TRUE(a2.getIsAbsolute());
  // The same path as the board integers: 4095.9 is cut to 4095, -1 keeps its bits as 4294967295,
  // and 1e12 stops at 2147483647.
  EXPECT_EQ(a2.getTicksPerRevolution(), 4095u);
  EXPECT_EQ(a2.getPositionFilterSize(), 4294967295u);
  EXPECT_EQ(a2.getVelocityFilterSize(), 2147483647u);
  EXPECT_EQ(a2.getOffset(), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(encoders.hasEncoderB1Config());
  EXPECT_EQ(encoders.getEncoderB1Config().computeSerializedSize(), 0);
  // The text 'yes' is not refused. It reads as false, and the field counts as set.
  EXPECT_TRUE(encoders.getHallConfig().hasIsAbsolute());
  EXPECT_FALSE(encoders.getHallConfig().getIsAbsolute());
  EXPECT_TRUE(encoders.getHallConfig().hasTicksPerRevolution());
  // 'NaN' becomes a present 0 in this integer field.
  EXPECT_EQ(encoders.getHallConfig().getTicksPerRevolution(), 0u);
  EXPECT_FALSE(encoders.hasEncoderA1Config());
}

TEST(MotorDriverFormatTest, NumberAttributesTakeFormulasButIntegersDoNot) {
  // Whether a formula works depends on how the attribute is read, not on the type of the message
  // field: ticks_per_revolution ends as an integer but is read as a number, so '2*2048' gives
  // 4096.
  const RootMessage message = send(
      "<motor_driver><thermal_model winding_thermal_time_const='2*60'/><motor rotor_inertia='1/3'/>"
      "<encoders><encoder_b2 ticks_per_revolution='2*2048'/></encoders></motor_driver>");
  EXPECT_EQ(driverOf(message).getThermalModel().getWindingThermalTimeConst(), 120.0f);
  // The division happens in double and is narrowed once. Dividing in float could round
  // differently, hence the same two steps in the expected value.
  EXPECT_TRUE(sameFloat(driverOf(message).getMotor().getRotorInertia(), static_cast<float>(1.0 / 3.0)));
  EXPECT_EQ(driverOf(message).getEncoders().getEncoderB2Config().getTicksPerRevolution(), 4096u);
  EXPECT_EQ(errorOf("<motor_driver><motor pole_pairs='2*3'/></motor_driver>"),
            "ParseError at [row,col]:[1,15]\nMessage: Failed to parse attribute \"pole_pairs\"=\"2*3\": For input "
            "string: \"2*3\"");
  // Unreadable text in a number attribute is an error, unlike an unknown enum name, which merely
  // leaves its field unset.
  EXPECT_EQ(errorOf("<motor_driver><board min_duty_cycle='abc'/></motor_driver>"),
            "ParseError at [row,col]:[1,15]\nMessage: Failed to parse attribute \"min_duty_cycle\"=\"abc\": Invalid "
            "floating point number: 'abc'. Expected number or formula");
}

TEST(MotorDriverFormatTest, NothingPresentIsCleared) {
  RootMessage message;
  // Fills a part that the document below does not mention, to show that toProtocol adds to a
  // message and does not reset it.
  message.getMutableSettings().getMutableMotorDriver().getMutableController().setOvermodulation(0.25f);
  read("<motor_driver><motor pole_pairs='7'/></motor_driver>").toProtocol(message);
  EXPECT_EQ(driverOf(message).getController().getOvermodulation(), 0.25f);
  EXPECT_EQ(driverOf(message).getMotor().getPolePairs(), 7u);
}

TEST(MotorDriverFormatTest, RecordsCompareHashAndPrintByValue) {
  // The two documents list their children in opposite order. Each child goes to its own field, so
  // the order leaves no trace, and the NaN duty cycles count as equal.
  const auto a = read("<motor_driver><motor pole_pairs='7'/><board min_duty_cycle='NaN'/></motor_driver>");
  const auto b = read("<motor_driver><board min_duty_cycle='NaN'/><motor pole_pairs='7'/></motor_driver>");
  EXPECT_TRUE(a.equals(b));
  EXPECT_EQ(a.hashCode(), b.hashCode());
  EXPECT_FALSE(a.equals(read("<motor_driver><motor pole_pairs='7'/></motor_driver>")));
  // Zeros of different sign make different records, in line with the rule that floating-point
  // values are compared by their bits.
  EXPECT_FALSE(read("<motor_driver><thermal_model user_value='0.0'/></motor_driver>")
                   .equals(read("<motor_driver><thermal_model user_value='-0.0'/></motor_driver>")));
  // Printing uses the field names of the record and not the attribute names, and shows null for an
  // absent value.
  EXPECT_EQ(read("<motor_driver><gear_train efficiency='0.5'/></motor_driver>").gearTrain->toString(),
            "MotorDriverFormat.GearTrainXml(gearRatioNumerator=null, gearRatioDenominator=null, efficiency=0.5, "
            "maxOutputTorque=null)");
  // Worked through, the steps give 102, 6061, 357642 and 21100921. An absent field adds 43 and is
  // not skipped, so the position of a present value affects the hash.
  Format::GearTrainXml empty;
  // 1, then four absent fields: ((((1*59+43)*59+43)*59+43)*59+43).
  EXPECT_EQ(empty.hashCode(), static_cast<std::int32_t>((((59u + 43u) * 59u + 43u) * 59u + 43u) * 59u + 43u));
}

}  // namespace
}  // namespace vaxo::core::io::xml::motordriver
