/*
 * Checks the plain records that copy values out of a view and then stand on their own. Most tests
 * decode a datagram into a view, call copyFrom on a record and look at its getters, its text, its
 * hash or its equality with another record. One shared datagram, filled with recognisable values,
 * serves the larger tests. The rules being pinned are that a copy replaces what the record held,
 * that reals compare by their bits with one NaN, and that a copy of chosen parts leaves the others
 * alone.
 */
#include "core/messages/simple/simple_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "core/messages/nano/nano_info.hpp"
#include "view_test_support.hpp"

namespace vaxo::core::messages::simple {
namespace {

using testing::frame;
using testing::RootMessage;

// A view the way the system fills one: decoded from a datagram.
std::unique_ptr<nano::NanoInfo> decoded(const std::function<void(RootMessage&)>& fill) {
  auto view = std::make_unique<nano::NanoInfo>();
  // Receive time 42 turns up again in later expectations. The framed bytes are not kept here, so
  // callers read the view after the datagram is gone.
  EXPECT_TRUE(view->parseFrom(42, frame(fill)));
  return view;
}

// Works for a record whose copyFrom accepts a whole view, here SimpleInfo and SimpleFeedback. The
// decoded view lives only until the end of the statement, so the record must have taken its values
// by then.
template <class Record>
void fillFrom(Record& record, const std::function<void(RootMessage&)>& fill) {
  record.copyFrom(*decoded(fill));
}

// Fixes the exact text of records that nothing was copied into. Their reals print as NaN, but
// their enums vary: some print Unknown, while others, such as the limit strategies, print nothing
// after the equals sign.
TEST(SimpleRecordsTest, TextFormsOfNewRecords) {
  EXPECT_EQ(SimpleLedFeedback().toString(),
            "SimpleLedFeedback(alpha=0, hasAlpha=false, blue=0, green=0, red=0, enabled=false)");
  EXPECT_EQ(SimpleGpsFeedback().toString(),
            "SimpleGpsFeedback(altitude=NaN, heading=NaN, horizontalAccuracy=NaN, latitude=NaN, longitude=NaN, "
            "timestamp=NaN, verticalAccuracy=NaN)");
  EXPECT_EQ(SimpleActuatorStateFeedback().toString(),
            "SimpleActuatorStateFeedback(commandLockState=Unknown, drivetrainState=Unknown, effortLimitState=Unknown, "
            "motionStopState=Unknown, needsReset=false, positionLimitState=Unknown, resetButtonState=Unknown, "
            "temperatureState=Unknown, velocityLimitState=Unknown)");
  EXPECT_EQ(SimpleSafetyLimits().toString(),
            "SimpleSafetyLimits(maxEffort=NaN, maxPosition=NaN, maxPositionLimitStrategy=, maxVelocity=NaN, "
            "minEffort=NaN, minPosition=NaN, minPositionLimitStrategy=, minVelocity=NaN)");
  EXPECT_EQ(SimpleRemoteServices().toString(),
            "SimpleRemoteServices(offsetDeflection=false, offsetEncoders=false, setEffort=false, setEncoders=false)");
  EXPECT_EQ(SimpleImuInfo().toString(), "SimpleImuInfo(accelIncludesGravity=false, accelIncludesGravityAvailable=false)");
  // IP addresses print with a leading slash, the MAC address without one.
  EXPECT_EQ(SimpleNetworkInfo().toString(),
            "SimpleNetworkInfo(address=/0.0.0.0, addressMode=Unknown, gateway=/0.0.0.0, macAddress=FF:FF:FF:FF:FF:FF, "
            "proximalId=0, subnetMask=/0.0.0.0, distalIds=[])");
  EXPECT_EQ(SimpleFocGainsInfo().toString(), "SimpleFocGainsInfo(iClamp=NaN, ki=NaN, kp=NaN)");
  EXPECT_EQ(SimpleFirmwareInfo().toString(),
            "SimpleFirmwareInfo(applicationHash=, bootloaderHash=, mode=Unknown, revision=, type=)");

  const std::string board = SimpleBoardInfo().toString();
  EXPECT_NE(board.find("currentSensingThresholdWinding=NaN, hallOffset=, hallOrder=, maxBoardCurrent=NaN"),
            std::string::npos);
  // Calling rfind with position 0 can only match at the very start, so a result of 0 means that
  // the text begins with this prefix.
  EXPECT_EQ(SimpleEncoderInfo().toString().rfind(
                "SimpleEncoderInfo(deflectionEncoderPort=, motorEncoderPort=, outputEncoderPort=, torqueSource=, "
                "a1=SimpleEncoderConfigInfo(calibrationOffset=NaN, calibrationType=, direction=",
                0),
            0U);
  const std::string motorDriver = SimpleMotorDriverInfo().toString();
  EXPECT_EQ(motorDriver.rfind("SimpleMotorDriverInfo(boardCalibrationInfo=SimpleBoardCalibrationInfo(offsetIBus=NaN", 0), 0U);
  // The two closing brackets end the last nested record and then the outer one, which shows that
  // nothing follows the nested part.
  EXPECT_TRUE(motorDriver.ends_with("windingThermalTimeConstant=NaN))"));
  EXPECT_NE(SimpleDebugFeedback().toString().find("debugUnits9=, byteArrays=[])"), std::string::npos);
  EXPECT_EQ(SimpleFeedback().toString().rfind(
                "SimpleFeedback(hardwareReceiveTime=0, hardwareTransmitTime=0, receiveSequenceNumber=0, receiveTime=0, "
                "senderId=0, sequenceNumber=0, transmitTime=0, actuator=SimpleActuatorFeedback(accelerometerX=NaN, ",
                0),
            0U);
  const std::string info = SimpleInfo().toString();
  EXPECT_EQ(info.rfind("SimpleInfo(family=, hardwareReceiveTime=0, hardwareTransmitTime=0, name=, numErrors=0, ", 0), 0U);
  EXPECT_NE(info.find(", gains=SimpleGainFeedback(controlStrategy=, effortDOnError=false, "), std::string::npos);
}

// The hash values are pinned as numbers, so adding, removing or reordering what a record hashes is
// likely to fail here. They are signed, hence the negative one.
TEST(SimpleRecordsTest, HashesOfNewRecords) {
  EXPECT_EQ(SimpleLedFeedback().hashCode(), 406244795);
  EXPECT_EQ(SimpleGpsFeedback().hashCode(), 1313345171);
  EXPECT_EQ(SimpleActuatorFeedback().hashCode(), -2140193460);
  EXPECT_EQ(SimpleImuInfo().hashCode(), 9301);
  // No number is pinned for the largest record; two records built separately only have to agree.
  EXPECT_EQ(SimpleInfo().hashCode(), SimpleInfo().hashCode());
}

TEST(SimpleRecordsTest, ImuFlagsHashAndCompare) {
  SimpleImuInfo gravity, without, absent;
  gravity.copyFrom(decoded([](RootMessage& r) { r.getMutableSettings().getMutableImu().setAccelIncludesGravity(true); })->getImuInfo());
  without.copyFrom(decoded([](RootMessage& r) { r.getMutableSettings().getMutableImu().setAccelIncludesGravity(false); })->getImuInfo());
  absent.copyFrom(decoded([](RootMessage& r) { r.setSenderId(1); })->getImuInfo());
  // These two records differ only in the gravity flag, since both were sent one.
  EXPECT_EQ(gravity.hashCode(), 8221);
  EXPECT_EQ(without.hashCode(), 9283);
  // Both records read false, but only in the decoded one is the flag available, and equality
  // counts that too.
  EXPECT_NE(without, SimpleImuInfo());
  EXPECT_EQ(absent, SimpleImuInfo());
}

// Equality of reals here differs from the == of doubles in two ways: positive and negative zero
// are unequal, and NaN equals NaN. Records holding missing values could otherwise never equal
// their own copies.
TEST(SimpleRecordsTest, RealsCompareByBitsWithOneNaN) {
  SimpleActuatorFeedback positive, negative, nan1, nan2;
  const auto velocity = [](float v) {
    return decoded([v](RootMessage& r) { r.getMutableFeedback().getMutableActuatorFeedback().setVelocity(v); });
  };
  positive.copyFrom(velocity(0.0f)->getActuator());
  negative.copyFrom(velocity(-0.0f)->getActuator());
  // A NaN with an extra payload bit, sent as a real value. It must compare and hash like the NaN
  // of a field that was not sent, so the payload bits cannot take part.
  nan1.copyFrom(velocity(std::bit_cast<float>(0x7FC00001u))->getActuator());
  nan2.copyFrom(decoded([](RootMessage& r) { r.setSenderId(2); })->getActuator());
  EXPECT_NE(positive, negative);
  EXPECT_EQ(nan1, nan2);
  EXPECT_EQ(nan1.hashCode(), nan2.hashCode());
  EXPECT_EQ(nan2, SimpleActuatorFeedback());
}

// Fills at least one field in many parts of the message. The expected numbers in the tests below
// follow from these values, so a change here must be carried over to them.
void fullDatagram(RootMessage& r) {
  r.setSenderId(0xABCDEF).setRxTime(100).setTxTime(200).setNumErrors(3);
  // The echo supplies the transmit time 7 and the sequence number 8 of the record. The 200 set on
  // the line above is returned as the hardware transmit time instead.
  r.getMutableEcho().setTxTime(7).setSequenceNumber(8);
  r.getMutableSettings().getMutableName().setName("wrist").setFamily("arm");
  auto& actuator = r.getMutableSettings().getMutableActuator();
  actuator.setStrategy(0).setMotionStopStrategy(2).setMinPositionLimitStrategy(0);
  actuator.getMutablePositionGains().setKp(0.1f);
  // Two revolutions and 1.5 give a maximum position of 1.5 + 2 · 2π. The minimum has a strategy
  // but no position.
  actuator.getMutableMaxPosition().setRevolutions(2).setOffset(1.5f);
  actuator.getMutableGearTrain().setGearRatioNumerator(0xFFFFFFFFu);
  auto& md = r.getMutableSettings().getMutableMotorDriver();
  md.getMutableBoard().setHallOffset(0);
  md.getMutableMotor().setWindingInductance(0.5f);
  md.getMutableController().setMode(2);
  md.getMutableEncoders().setOutputEncoderSelection(5).getMutableEncoderA1Config().setEncoderType(4);
  r.getMutableFirmwareInfo().setMode(0).setRevision("2.0");
  r.getMutableHardwareInfo().setSerialNumber("SN-9");
  auto& e = r.getMutableEthernetInfo();
  // The first distal id and the two further ones below make up the list 5, 7, 9.
  e.setIpAddress(0xC0A8000Cu).setIsStaticIp(true).setFirstDistalId(5);
  e.getMutableMoreDistalIds().add(7);
  e.getMutableMoreDistalIds().add(9);
  r.getMutableFeedback().getMutableActuatorFeedback().getMutablePosition().setRevolutions(2).setOffset(0.5f);
  // The timestamp is divided by a million when read, so 1500000 becomes 1.5.
  r.getMutableFeedback().getMutableGps().setTimestamp(1500000);
  // Sending alpha alone is enough for hasAlpha to be true; the colours stay at zero.
  r.getMutableFeedback().getMutableLed().setA(255);
  r.getMutableModuleState().setResetButtonPressed(true);
  r.getMutableRemoteServices().getMutableCalibrate().setSetEffort(true);
  // The length of 2 keeps the terminating zero of the literal out of the payload.
  r.getMutableDebug().setUnit1("V").getMutableBytesPayloads().add(std::as_bytes(std::span("pq", 2)));
}

TEST(SimpleInfoTest, CopiesEveryValueOfTheView) {
  SimpleInfo info;
  fillFrom(info, fullDatagram);
  EXPECT_EQ(info.getName(), "wrist");
  EXPECT_EQ(info.getFamily(), "arm");
  EXPECT_EQ(info.getNumErrors(), 3);
  EXPECT_EQ(info.getReceiveTime(), 42);
  // Parsing does not supply a receive sequence number, and the view reports -1 for it. A record
  // that was never filled prints 0 instead, so this value must have been copied.
  EXPECT_EQ(info.getReceiveSequenceNumber(), -1);
  EXPECT_EQ(info.getSenderId().toString(), "abcdef");
  EXPECT_TRUE(info.hasSenderId());
  EXPECT_EQ(info.getSequenceNumber(), 8);
  // Two revolutions plus the offset: 2 · 6.283185307179586 + 0.5 = 13.066370614359172.
  EXPECT_EQ(info.getActuator().getPosition(), 13.066370614359172);
  EXPECT_EQ(info.getGps().getTimestamp(), 1.5);
  EXPECT_EQ(info.getActuatorState().getResetButtonState(), ActuatorStateFeedback::MStopState::Triggered);
  EXPECT_EQ(info.getSafetyLimits().getMaxPosition(), 1.5 + 2 * 6.283185307179586);
  EXPECT_EQ(info.getMotorDriverInfo().getGearTrainInfo().getGearRatioNumerator(), -1.0);
  // The inductance of 0.5 is already multiplied by 1000 in the view, and the record takes that
  // result over.
  EXPECT_EQ(info.getMotorDriverInfo().getMotorInfo().getWindingInductance(), 500.0);
  std::vector<vaxo::util::UniqueIdentifier> ids;
  info.getNetworkInfo().getDistalIdsInto(ids);
  EXPECT_EQ(ids.size(), 3U);

  const std::string text = info.toString();
  // Looks for fragments instead of comparing the whole text, which leaves room for parts not
  // listed. The byte array is matched only up to its @ sign, so what follows the sign is left
  // unchecked.
  for (const char* piece :
       {"SimpleInfo(family=arm, hardwareReceiveTime=100, hardwareTransmitTime=200, name=wrist, numErrors=3, "
        "receiveSequenceNumber=-1, receiveTime=42, senderId=abcdef, sequenceNumber=8, transmitTime=7, ",
        "gains=SimpleGainFeedback(controlStrategy=Off, ", "positionKp=0.10000000149011612, ",
        "motionStopStrategy=Motor Hold, ", "minPositionLimitStrategy=Hold Position, ", "hallOffset= 0\u00B0 deg, ",
        "controlMode=Field Oriented Control, ", "outputEncoderPort=Hall Switches, ", "type=SPI AksIM-2, ",
        "address=/192.168.0.12, addressMode=Static, ", "distalIds=[5, 7, 9])", "mode=Application, revision=2.0, ",
        "serialNumber=SN-9)", "led=SimpleLedFeedback(alpha=255, hasAlpha=true, blue=0, green=0, red=0, enabled=false)",
        "debugUnits1=V, ", "byteArrays=[byte[]@", "setEffort=true, ", "position=13.066370614359172, ",
        "windingInductance=500.0, ", "gearRatioNumerator=-1.0, "}) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
}

TEST(SimpleInfoTest, RecordToRecordCopiesAreEqualAndIndependent) {
  SimpleInfo first;
  fillFrom(first, fullDatagram);
  SimpleInfo second;
  second.copyFrom(first);
  EXPECT_EQ(second, first);
  EXPECT_EQ(second.hashCode(), first.hashCode());
  // Nested records belong to the record around them. Equal contents at different addresses show
  // that the copy does not point into its source.
  EXPECT_NE(&second.getMotorDriverInfo().getEncoderInfo().getA1(), &first.getMotorDriverInfo().getEncoderInfo().getA1());
  // The payload arrays are shared, not copied.
  std::vector<ByteArray> a, b;
  first.getDebug().getByteArraysInto(a);
  second.getDebug().getByteArraysInto(b);
  ASSERT_EQ(a.size(), 1U);
  // Compares the pointers, not the bytes.
  EXPECT_EQ(a[0].get(), b[0].get());

  SimpleInfo copied = first;  // copy construction takes the same values
  EXPECT_EQ(copied, first);

  // A later copy into one leaves the other as it was.
  fillFrom(second, [](RootMessage& r) { r.getMutableSettings().getMutableName().setName("other"); });
  EXPECT_EQ(first.getName(), "wrist");
  EXPECT_EQ(second.getName(), "other");
  // The new datagram carried no limits, so the old maximum must be gone. A copy overwrites with
  // missing values too and does not merge into what was there.
  EXPECT_TRUE(std::isnan(second.getSafetyLimits().getMaxPosition()));
  EXPECT_NE(second, first);

  // Same payload bytes from two datagrams: different arrays, so unequal.
  SimpleInfo third;
  fillFrom(third, fullDatagram);
  EXPECT_NE(third, first);
}

TEST(SimpleInfoTest, TheSenderIdFlagTellsADefaultFromASentZero) {
  SimpleInfo sentZero, none, mac;
  fillFrom(sentZero, [](RootMessage& r) { r.setSenderId(0); });
  fillFrom(none, [](RootMessage& r) { r.setRxTime(1); });
  fillFrom(mac, [](RootMessage& r) { r.getMutableEthernetInfo().setMacAddress(0x0123456789ABULL); });
  EXPECT_TRUE(sentZero.hasSenderId());
  EXPECT_FALSE(none.hasSenderId());
  // Both ids are zero and compare equal, which leaves hasSenderId as the only way to tell the two
  // records apart.
  EXPECT_EQ(sentZero.getSenderId(), none.getSenderId());
  // Without a sender id the view builds one from the MAC address: its 48 bits stay in the lower
  // part and 0x007A is placed above them.
  EXPECT_EQ(mac.getSenderId().toLong(), 0x007A0123456789ABLL);
  EXPECT_EQ(mac.getNetworkInfo().getMacAddress().toString(), "01:23:45:67:89:AB");
}

// A reply whose limit or motor position lacks its offset is no longer one
// that no reader may keep: the view reads such a position as NaN, so the
// record takes the whole reply, NaN there and every other value intact.
TEST(SimpleInfoTest, AnOffsetlessPositionCopiesAsNaNWithTheRestOfTheReply) {
  SimpleInfo info;
  // The record first takes a different message, so a value left over from it would show up in the
  // checks that follow.
  fillFrom(info, fullDatagram);
  RootMessage reply;
  reply.setSenderId(77);
  reply.getMutableSettings().getMutableName().setName("J1");
  reply.getMutableSettings().getMutableActuator().getMutableMinPosition().setRevolutions(1);
  reply.getMutableSettings().getMutableActuator().getMutableMaxPosition().setRevolutions(1).setOffset(0.5f);
  nano::NanoInfo wrapping(reply);
  // An offset missing from a wrapped message is not counted as a malformation, even though the
  // minimum position has only revolutions.
  EXPECT_EQ(wrapping.getMalformation(), "");
  // The fatal form ends the test if the copy throws, since the checks after it would look at a
  // half-filled record.
  ASSERT_NO_THROW(info.copyFrom(wrapping));
  EXPECT_TRUE(std::isnan(info.getSafetyLimits().getMinPosition()));
  EXPECT_EQ(info.getSafetyLimits().getMaxPosition(), 0.5 + 6.283185307179586);
  EXPECT_EQ(info.getName(), "J1");
  EXPECT_EQ(info.getSenderId().toLong(), 77);

  SimpleFeedback feedback;
  // Removes the first offsetless position, so the motor position set next is the only one left.
  // The wrapping view refers to this reply and sees the edits without being built again.
  reply.getMutableSettings().getMutableActuator().clearMinPosition();
  reply.getMutableFeedback().getMutableActuatorFeedback().getMutableMotorPosition().setRevolutions(3);
  reply.getMutableFeedback().getMutableActuatorFeedback().setEffort(1.5f);
  ASSERT_NO_THROW(feedback.copyFrom(wrapping));
  EXPECT_TRUE(std::isnan(feedback.getActuator().getMotorPosition()));
  EXPECT_EQ(feedback.getActuator().getEffort(), 1.5);
}

TEST(SimpleFeedbackTest, CopiesTheFeedbackPartsOfAView) {
  SimpleFeedback feedback;
  fillFrom(feedback, [](RootMessage& r) {
    r.setRxTime(3);
    // A command given in the legacy field is returned as the position command, and
    // hasPositionCommand is true for it.
    r.getMutableCommand().getMutableActuatorCommand().setLegacyPosition(0.25f);
    // The pin carries both an integer and a float. The expected reading is 3.0, so the integer
    // takes precedence over 2.5.
    r.getMutableFeedback().getMutableIoFeedback().getMutableC().getMutablePin1().setIntValue(3).setFloatValue(2.5f);
  });
  EXPECT_EQ(feedback.getHardwareReceiveTime(), 3);
  EXPECT_TRUE(feedback.getActuator().hasPositionCommand());
  EXPECT_EQ(feedback.getActuator().getPositionCommand(), 0.25);
  EXPECT_EQ(feedback.getIoBoard().getBankC().getPin1(), 3.0);
  EXPECT_TRUE(std::isnan(feedback.getIoBoard().getBankA().getPin1()));
  SimpleFeedback again;
  // Copying from another record must match copying from a view in value, hash and text.
  again.copyFrom(feedback);
  EXPECT_EQ(again, feedback);
  EXPECT_EQ(again.hashCode(), feedback.hashCode());
  EXPECT_EQ(again.toString(), feedback.toString());
}

// Prepares two feedback records that differ in each part, copies a chosen set of parts over one of
// them, and then checks part by part which of the two the result agrees with.
TEST(SimpleFeedbackTest, ACopyOfSomePartsLeavesTheOthersAsTheyWere) {
  const auto source = decoded([](RootMessage& r) {
    r.setRxTime(9);
    r.getMutableFeedback().getMutableActuatorFeedback().setVelocity(4.0f);
  });
  SimpleFeedback whole;
  whole.copyFrom(*source);
  SimpleFeedback earlier;
  fillFrom(earlier, [](RootMessage& r) {
    fullDatagram(r);
    // Adds the parts that the shared datagram does not fill. Without them these parts would be
    // equal in both messages, and a wrong copy of them would go unnoticed.
    r.getMutableFeedback().getMutableMotorDriverFeedback().setHallState(5);
    r.getMutableFeedback().getMutableMobileFeedback().setBattery(0.75f);
    r.getMutableFeedback().getMutableIoFeedback().getMutableC().getMutablePin1().setIntValue(3);
    r.getMutableCommand().getMutableLed().setG(7);
  });
  using Same = std::function<bool(const SimpleFeedback&, const SimpleFeedback&)>;
  // Pairs the bit that selects a part with a comparison of just that part between two records.
  struct Part {
    SimpleFeedback::Parts bit;
    Same same;
  };
  const Part parts[] = {
      {SimpleFeedback::kActuatorPart, [](auto& a, auto& b) { return a.getActuator() == b.getActuator(); }},
      {SimpleFeedback::kActuatorStatePart, [](auto& a, auto& b) { return a.getActuatorState() == b.getActuatorState(); }},
      {SimpleFeedback::kDebugPart, [](auto& a, auto& b) { return a.getDebug() == b.getDebug(); }},
      {SimpleFeedback::kGpsPart, [](auto& a, auto& b) { return a.getGps() == b.getGps(); }},
      {SimpleFeedback::kIoBoardPart, [](auto& a, auto& b) { return a.getIoBoard() == b.getIoBoard(); }},
      {SimpleFeedback::kLedPart, [](auto& a, auto& b) { return a.getLed() == b.getLed(); }},
      {SimpleFeedback::kLedCommandPart, [](auto& a, auto& b) { return a.getLedCommand() == b.getLedCommand(); }},
      {SimpleFeedback::kMobilePart, [](auto& a, auto& b) { return a.getMobile() == b.getMobile(); }},
      {SimpleFeedback::kMotorDriverPart, [](auto& a, auto& b) { return a.getMotorDriver() == b.getMotorDriver(); }},
  };
  SimpleFeedback::Parts all = 0;
  for (const Part& part : parts) all |= part.bit;
  // Guards the table: if kAllParts gains a bit that has no row above, this check fails.
  EXPECT_EQ(all, SimpleFeedback::kAllParts);
  // Every part differs between the two messages, so a part that was not
  // copied shows.
  for (const Part& part : parts) EXPECT_FALSE(part.same(whole, earlier)) << part.bit;

  // Covers no parts at all, a single one, two bits combined, and the complete set.
  for (const SimpleFeedback::Parts chosen : {SimpleFeedback::Parts{0}, SimpleFeedback::kActuatorPart,
                                             SimpleFeedback::kLedPart | SimpleFeedback::kMotorDriverPart,
                                             SimpleFeedback::kAllParts}) {
    SCOPED_TRACE(chosen);
    // Starts again from the earlier record in each round, so parts copied in one round cannot hide
    // a miss in the next.
    SimpleFeedback record = earlier;
    record.copyFrom(*source, chosen);
    // Times and sender id belong to no part. They are taken from the source even when the chosen
    // set is empty.
    EXPECT_EQ(record.getHardwareReceiveTime(), 9);
    EXPECT_EQ(record.getReceiveTime(), 42);
    EXPECT_EQ(record.getSenderId(), whole.getSenderId());
    EXPECT_EQ(record.hasSenderId(), whole.hasSenderId());
    for (const Part& part : parts) {
      // A chosen part must match the full copy, and one that was not chosen must still hold its
      // earlier value. For the LED and motor driver bits, the other seven parts stay as they were.
      EXPECT_TRUE(part.same(record, (chosen & part.bit) != 0 ? whole : earlier)) << part.bit;
    }
  }
  SimpleFeedback record = earlier;
  record.copyFrom(*source, SimpleFeedback::kAllParts);
  // Compares the complete records, which also covers values outside the table's parts.
  EXPECT_EQ(record, whole);
}

}  // namespace
}  // namespace vaxo::core::messages::simple
