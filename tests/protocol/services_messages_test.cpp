// The remote-services part: calibration, data capture and safety messages,
// their envelope and the seven service enums.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "message_cases.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "protocol/protos/services/calibrate.hpp"
#include "protocol/protos/services/data_capture.hpp"
#include "protocol/protos/services/remote_services.hpp"
#include "protocol/protos/services/safety.hpp"
#include "protocol/protos/services/service_enums.hpp"

namespace vaxo::protocol::protos::services {
namespace {

using vaxo::testing::encodeHex;
using vaxo::testing::errorCase;
using vaxo::testing::readCase;
using vaxo::testing::wireCase;
using vaxo::testing::writeOnlyCase;

using Action = CalibrationActions::Action;
using Target = CalibrationTargets::CalibrationTarget;
using Type = CalibrationTypes::CalibrationType;
using CaptureAction = DataCaptureActions::Actions;
using CaptureMode = DataCaptureModes::CaptureMode;
using Source = DataCaptureSources::Sources;
using State = DataCaptureStates::States;

// The exponent bits are all ones and the mantissa is 1, which makes this a NaN whose bits differ
// from the 7FC00000 expected on the wire. It shows that a write replaces the payload and that
// equals() treats two NaNs with different bits as the same value.
const float kNaNPayload = std::bit_cast<float>(0x7F800001u);

// The setters run in the reverse of the expected wire order (sector, action, type, target), so a
// message that wrote its fields in call order would fail. The result is 12 bytes long, four fields
// with a two-byte tag and a one-byte value each; that is the length 0C in the remote-services case
// that reuses this helper.
void readSectorRequest(Calibrate& m) {
  m.setCalibrationTarget(Target::MD_ENC_A1).setCalibrationType(Type::NONLINEAR);
  m.setCalibrationAction(Action::READ_SECTOR).setCalibrationSector(1);
}

// Every field of a DataCapture, channel k with source number k and one sample k.
void fillEveryCaptureField(DataCapture& m) {
  // The distinct numbers matter: a source or sample stored under the wrong channel changes the
  // expected bytes. No field is left at zero, so the defaults test can tell a full clear from one
  // that skips a field.
  m.setTriggerThreshold(1.5f).setTriggerSelection(1).setTriggerLocation(2).setWindowSize(3);
  m.setAction(CaptureAction::START_CAPTURE).setState(State::READY).setCaptureMode(CaptureMode::IMMEDIATE);
  m.setCh1Source(Source::BUS_VOLTAGE).setCh2Source(Source::BUS_CURRENT).setCh3Source(Source::D_A);
  m.setCh4Source(Source::D_B).setCh5Source(Source::D_C).setCh6Source(Source::I_A).setCh7Source(Source::I_B);
  m.setCh8Source(Source::I_C);
  m.addCh1Data(1).addCh2Data(2).addCh3Data(3).addCh4Data(4).addCh5Data(5).addCh6Data(6).addCh7Data(7).addCh8Data(8);
}

// Every declared default of a DataCapture is zero (INVALID for the sources,
// no NaN for the threshold), in a new message and after a clear.
TEST(ServicesMessagesTest, DataCaptureDefaultsAreZero) {
  using Number = std::int32_t (DataCapture::*)() const noexcept;
  // Pairs a name with a getter so that one loop can check the enum fields and still say which one
  // failed. The getters return the raw number, not an enum object, hence the comparison with a
  // plain 0.
  constexpr std::pair<const char*, Number> kEnums[] = {
      {"action", &DataCapture::getAction},         {"state", &DataCapture::getState},
      {"captureMode", &DataCapture::getCaptureMode}, {"ch1Source", &DataCapture::getCh1Source},
      {"ch2Source", &DataCapture::getCh2Source},   {"ch3Source", &DataCapture::getCh3Source},
      {"ch4Source", &DataCapture::getCh4Source},   {"ch5Source", &DataCapture::getCh5Source},
      {"ch6Source", &DataCapture::getCh6Source},   {"ch7Source", &DataCapture::getCh7Source},
      {"ch8Source", &DataCapture::getCh8Source},
  };
  DataCapture fresh;
  DataCapture cleared;
  fillEveryCaptureField(cleared);
  // clear() has to reset the stored values as well as the presence, since the getters below are
  // called without asking whether a field is present.
  cleared.clear();
  for (const DataCapture* m : {&fresh, &cleared}) {
    for (const auto& [name, number] : kEnums) EXPECT_EQ((m->*number)(), 0) << name;
    // Compared as bits because -0.0f == 0.0f would let a negative zero pass; 0u accepts positive
    // zero alone.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(m->getTriggerThreshold()), 0u);
    EXPECT_EQ(m->getTriggerSelection(), 0u);
    EXPECT_EQ(m->getTriggerLocation(), 0u);
    EXPECT_EQ(m->getWindowSize(), 0u);
    // Lengths are not negative, so a sum of 0 means that both lists are empty. The first and the
    // last channel stand for the eight.
    EXPECT_EQ(m->getCh1Data().length() + m->getCh8Data().length(), 0);
  }
}

// A case gives a name, a function that fills a new message (nullptr leaves it untouched), the
// expected bytes and, for most, the expected JSON. Fields go out by kind, not by number: for
// Calibrate that means floats, the sector, enums, flags, then lists, so field 5 (2D) precedes
// field 1 (08). Presence decides whether a single field is written, so a 0 or false that was set
// still takes bytes.
TEST(ServicesMessagesTest, WireAndJsonExamples) {
  vaxo::testing::expectWireCases({
      wireCase<Calibrate>("calibrate: new", nullptr, "", "{}"),
      wireCase<Calibrate>(
          "calibrate: read request, the sector first", readSectorRequest, "E8 01 01 D8 01 02 E0 01 02 B0 02 0A",
          R"({"calibrationSector":1,"calibrationAction":"READ_SECTOR","calibrationType":"NONLINEAR",)"
          R"("calibrationTarget":"MD_ENC_A1"})"),
      wireCase<Calibrate>(
          "calibrate: every field, in presence order",
          [](Calibrate& m) {
            // The lists are filled first yet expected last, after the flags. The single floats
            // carry 1 to 13 in wire order, so two swapped fields show up in the bytes.
            m.addSetAccelOffsetValue(2).addSetImuRotationValue(1);
            m.setSetYaw(true).setSetAccelOffset(true).setSetImuRotation(true).setOffsetDeflection(true);
            m.setOffsetEncoders(true).setCalibrateImu(true).setSetEffort(true).setCurrent(true).setZeroGyros(true);
            m.setSetEncoders(true).setCalibrateEffort(true).setCalibratePosition(true);
            readSectorRequest(m);
            // The helper has just stored sector 1; this second set replaces it, so the bytes hold
            // E8 01 02 and there is no second sector field.
            m.setCalibrationSector(2).setCalibrationData8(13).setCalibrationData7(12).setCalibrationData6(11);
            m.setCalibrationData5(10).setCalibrationData4(9).setCalibrationData3(8).setCalibrationData2(7);
            m.setCalibrationData1(6).setSetYawValue(5).setOffsetDeflectionValue(4).setOffsetEncodersValue(3);
            m.setSetEffortValue(2).setSetEncodersValue(1);
          },
          "2D 0000803F 4D 00000040 65 00004040 75 00008040 D5 01 0000A040 F5 01 0000C040 FD 01 0000E040 "
          "85 02 00000041 8D 02 00001041 95 02 00002041 9D 02 00003041 A5 02 00004041 AD 02 00005041 E8 01 02 "
          "D8 01 02 E0 01 02 B0 02 0A 08 01 18 01 20 01 30 01 38 01 40 01 50 01 58 01 68 01 A8 01 01 B8 01 01 "
          "C8 01 01 B5 01 0000803F C5 01 00000040",
          R"({"setEncodersValue":1,"setEffortValue":2,"offsetEncodersValue":3,"offsetDeflectionValue":4,)"
          R"("setYawValue":5,"calibrationData1":6,"calibrationData2":7,"calibrationData3":8,"calibrationData4":9,)"
          R"("calibrationData5":10,"calibrationData6":11,"calibrationData7":12,"calibrationData8":13,)"
          R"("calibrationSector":2,"calibrationAction":"READ_SECTOR","calibrationType":"NONLINEAR",)"
          R"("calibrationTarget":"MD_ENC_A1","calibratePosition":true,"calibrateEffort":true,"setEncoders":true,)"
          R"("zeroGyros":true,"current":true,"setEffort":true,"calibrateImu":true,"offsetEncoders":true,)"
          R"("offsetDeflection":true,"setImuRotation":true,"setAccelOffset":true,"setYaw":true,)"
          R"("setImuRotationValue":[1],"setAccelOffsetValue":[2]})"),
      wireCase<Calibrate>(
          "calibrate: accelerometer offset, the flag first",
          [](Calibrate& m) {
            // The list is filled before the flag, yet the flag (B8 01 01) is expected first. Each
            // element repeats the tag C5 01, because lists are written unpacked: 6 bytes per
            // float, 18 for these three.
            m.addSetAccelOffsetValue(1.0f).addSetAccelOffsetValue(2.0f).addSetAccelOffsetValue(3.0f);
            m.setSetAccelOffset(true);
          },
          "B8 01 01 C5 01 00 00 80 3F C5 01 00 00 00 40 C5 01 00 00 40 40",
          R"({"setAccelOffset":true,"setAccelOffsetValue":[1,2,3]})"),
      wireCase<Calibrate>(
          "calibrate: a present 0", [](Calibrate& m) { m.setSetEncodersValue(0.0f); }, "2D 00 00 00 00",
          R"({"setEncodersValue":0})"),
      wireCase<Calibrate>(
          "calibrate: any NaN goes out canonical", [](Calibrate& m) { m.setSetYawValue(kNaNPayload); },
          "D5 01 00 00 C0 7F", R"({"setYawValue":"NaN"})"),
      wireCase<Calibrate>(
          "calibrate: a write request",
          [](Calibrate& m) {
            // Data 2 to 7 are not set and take no bytes, so the tags jump from F5 01 (data 1) to
            // AD 02 (data 8). The type is left out as well, so E0 01 is missing between the action
            // and the target.
            m.setCalibrationData8(8.0f).setCalibrationData1(1.0f).setCalibrationSector(2);
            m.setCalibrationAction(Action::WRITE_SECTOR).setCalibrationTarget(Target::HALLS);
          },
          "F5 01 00 00 80 3F AD 02 00 00 00 41 E8 01 02 D8 01 03 B0 02 03",
          R"({"calibrationData1":1,"calibrationData8":8,"calibrationSector":2,"calibrationAction":"WRITE_SECTOR",)"
          R"("calibrationTarget":"HALLS"})"),
      wireCase<Calibrate>(
          "calibrate: sector 2^31 prints unsigned", [](Calibrate& m) { m.setCalibrationSector(0x80000000u); },
          "E8 01 80 80 80 80 08", R"({"calibrationSector":2147483648})"),
      wireCase<Calibrate>(
          "calibrate: flags and the rotation",
          [](Calibrate& m) {
            m.addSetImuRotationValue(1.0f);
            // Setting a flag to false makes it present: 08 00 is written and the JSON shows false.
            // Flags that are not set appear in neither form.
            m.setSetImuRotation(true).setCurrent(true).setCalibratePosition(false);
          },
          "08 00 38 01 A8 01 01 B5 01 00 00 80 3F",
          R"({"calibratePosition":false,"current":true,"setImuRotation":true,"setImuRotationValue":[1]})"),
      wireCase<DataCapture>("data capture: new", nullptr, "", "{}"),
      wireCase<DataCapture>(
          "data capture: every field, in presence order", fillEveryCaptureField,
          "2D 0000C03F 20 01 30 02 38 03 08 01 10 01 18 01 58 01 60 02 68 03 70 04 78 05 80 01 06 88 01 07 "
          "90 01 08 AD 01 0000803F B5 01 00000040 BD 01 00004040 C5 01 00008040 CD 01 0000A040 D5 01 0000C040 "
          "DD 01 0000E040 E5 01 00000041",
          R"({"triggerThreshold":1.5,"triggerSelection":1,"triggerLocation":2,"windowSize":3,)"
          R"("action":"START_CAPTURE","state":"READY","captureMode":"IMMEDIATE","ch1Source":"BUS_VOLTAGE",)"
          R"("ch2Source":"BUS_CURRENT","ch3Source":"D_A","ch4Source":"D_B","ch5Source":"D_C","ch6Source":"I_A",)"
          R"("ch7Source":"I_B","ch8Source":"I_C","ch1Data":[1],"ch2Data":[2],"ch3Data":[3],"ch4Data":[4],)"
          R"("ch5Data":[5],"ch6Data":[6],"ch7Data":[7],"ch8Data":[8]})"),
      wireCase<DataCapture>(
          "data capture: threshold first",
          [](DataCapture& m) {
            // The samples are added first but go out last, in the order they were added. The
            // threshold, field 5, comes before the action, field 1, because floats lead enums.
            m.addCh1Data(0.5f).addCh1Data(-2.0f);
            m.setAction(CaptureAction::START_CAPTURE).setTriggerThreshold(1.5f);
          },
          "2D 00 00 C0 3F 08 01 AD 01 00 00 00 3F AD 01 00 00 00 C0",
          R"({"triggerThreshold":1.5,"action":"START_CAPTURE","ch1Data":[0.5,-2]})"),
      wireCase<DataCapture>(
          "data capture: a two-byte source tag", [](DataCapture& m) { m.setCh6Source(Source::I_Q); }, "80 01 0D",
          R"({"ch6Source":"I_Q"})"),
      wireCase<DataCapture>(
          "data capture: window size prints unsigned", [](DataCapture& m) { m.setWindowSize(0xFFFFFFFFu); },
          "38 FF FF FF FF 0F", R"({"windowSize":4294967295})"),
      wireCase<DataCapture>(
          "data capture: a present 0", [](DataCapture& m) { m.setTriggerThreshold(0.0f); }, "2D 00 00 00 00"),
      writeOnlyCase<DataCapture>(
          "data capture: source names and unnamed numbers",
          [](DataCapture& m) {
            // The setters take a bare number as well as a named constant. 27 is one past AUX_8
            // (26), so the JSON has no name for it and prints the number. A read would drop it, as
            // the input 60 1B in ReadExamples shows, so this case checks the write alone. INVALID
            // is number 0 and is still written, as 68 00.
            m.setCh3Source(Source::INVALID).setCh4Source(27).setState(State::TRIGGERED);
            m.setCaptureMode(CaptureMode::CONTINUOUS);
          },
          "10 03 18 04 68 00 70 1B", R"({"state":"TRIGGERED","captureMode":"CONTINUOUS","ch3Source":"INVALID","ch4Source":27})"),
      wireCase<DataCapture>(
          "data capture: counts in presence order",
          [](DataCapture& m) { m.setWindowSize(3).setTriggerLocation(2).setTriggerSelection(1); }, "20 01 30 02 38 03",
          R"({"triggerSelection":1,"triggerLocation":2,"windowSize":3})"),
      wireCase<Safety>("safety: new", nullptr, "", "{}"),
      wireCase<Safety>(
          "safety: a present false", [](Safety& m) { m.setMotionStop(false); }, "08 00", R"({"motionStop":false})"),
      wireCase<RemoteServices>("remote services: new", nullptr, "", "{}"),
      wireCase<RemoteServices>(
          "remote services: an empty safety part", [](RemoteServices& m) { (void)m.getMutableSafety(); }, "12 00",
          R"({"safety":{}})"),
      wireCase<RemoteServices>(
          "remote services: motion stop", [](RemoteServices& m) { m.getMutableSafety().setMotionStop(true); },
          "12 02 08 01", R"({"safety":{"motionStop":true}})"),
      wireCase<RemoteServices>(
          "remote services: three empty parts in field order",
          [](RemoteServices& m) {
            (void)m.getMutableDataCapture();
            (void)m.getMutableSafety();
            (void)m.getMutableCalibrate();
          },
          "0A 00 12 00 1A 00", R"({"calibrate":{},"safety":{},"dataCapture":{}})"),
      wireCase<RemoteServices>(
          "remote services: a table request",
          [](RemoteServices& m) { readSectorRequest(m.getMutableCalibrate()); },
          "0A 0C E8 01 01 D8 01 02 E0 01 02 B0 02 0A"),
  });
}

// A case gives an optional starting state, the input bytes, a function that builds the expected
// message (nullptr for an empty one), the bytes that message writes and, for some, its JSON. Input
// and output often differ, because reading accepts more forms than writing produces.
TEST(ServicesMessagesTest, ReadExamples) {
  // Two outcomes are easy to mix up. An enum number without a name is dropped and an earlier value
  // survives: 08 03 08 04 leaves action 3. A field with an unknown number or the wrong wire type
  // is skipped by its own length, so the field after it still reads, as 08 02 does at the end of
  // the Calibrate input. There the varint 2 becomes true and goes out as 01.
  vaxo::testing::expectReadCases({
      readCase<Calibrate>(
          "calibrate: packed offsets go out unpacked", nullptr, "C2 01 0C 00 00 80 3F 00 00 00 40 00 00 40 40",
          [](Calibrate& m) {
            // C2 01 is field 24 as one length-delimited run, and 0C says 12 bytes, which is three
            // floats of 4. The elements are kept but the packing is not: the write uses C5 01, the
            // same field with the fixed32 wire type, once per float.
            m.addSetAccelOffsetValue(1.0f).addSetAccelOffsetValue(2.0f).addSetAccelOffsetValue(3.0f);
          },
          "C5 01 00 00 80 3F C5 01 00 00 00 40 C5 01 00 00 40 40"),
      readCase<Calibrate>(
          "calibrate: an empty packed run is present", nullptr, "C2 01 00",
          [](Calibrate& m) { (void)m.getMutableSetAccelOffsetValue(); }, "", R"({"setAccelOffsetValue":[]})"),
      readCase<Calibrate>("calibrate: type 5 is dropped", nullptr, "E0 01 05", nullptr, ""),
      readCase<Calibrate>(
          "calibrate: type 10", nullptr, "E0 01 0A", [](Calibrate& m) { m.setCalibrationType(Type::SPWL); }, "E0 01 0A",
          R"({"calibrationType":"SPWL"})"),
      readCase<Calibrate>(
          "calibrate: a set type survives an unknown one", [](Calibrate& m) { m.setCalibrationType(Type::NONIUS); },
          "E0 01 05", [](Calibrate& m) { m.setCalibrationType(Type::NONIUS); }, "E0 01 01"),
      readCase<Calibrate>(
          "calibrate: target 5 is dropped, the rest read", nullptr, "B0 02 05 E8 01 02",
          [](Calibrate& m) { m.setCalibrationSector(2); }, "E8 01 02"),
      readCase<Calibrate>(
          "calibrate: fields 2 and 15 to 20 are skipped, varint 2 reads true", nullptr,
          "10 01 78 01 80 01 01 8D 01 00 00 80 3F 92 01 00 98 01 01 A0 01 01 08 02",
          [](Calibrate& m) { m.setCalibratePosition(true); }, "08 01"),
      readCase<DataCapture>(
          "data capture: packed samples go out unpacked", nullptr, "B2 01 08 00 00 80 3F 00 00 00 40",
          [](DataCapture& m) { m.addCh2Data(1.0f).addCh2Data(2.0f); }, "B5 01 00 00 80 3F B5 01 00 00 00 40"),
      readCase<DataCapture>(
          "data capture: an empty packed channel is present", nullptr, "AA 01 00",
          [](DataCapture& m) { (void)m.getMutableCh1Data(); }, "", R"({"ch1Data":[]})"),
      readCase<DataCapture>("data capture: action 4 is dropped", nullptr, "08 04 60 1B", nullptr, ""),
      readCase<DataCapture>(
          "data capture: a set action survives an unknown one", nullptr, "08 03 08 04 60 1A",
          [](DataCapture& m) { m.setAction(CaptureAction::READ_CONFIG).setCh2Source(Source::AUX_8); }, "08 03 60 1A"),
      readCase<DataCapture>(
          "data capture: a negative action is dropped", nullptr, "08 FF FF FF FF FF FF FF FF FF 01", nullptr, ""),
      readCase<DataCapture>(
          "data capture: fields 8 to 10, 19, 20 and action as bytes are skipped", nullptr,
          "40 01 4D 00 00 80 3F 52 00 98 01 01 A0 01 01 0A 00", nullptr, ""),
      readCase<DataCapture>(
          "data capture: packed and unpacked runs of a channel add up", nullptr,
          "BD 01 00 00 80 3F BA 01 04 00 00 00 40 BD 01 00 00 40 40",
          [](DataCapture& m) { m.addCh3Data(1.0f).addCh3Data(2.0f).addCh3Data(3.0f); },
          "BD 01 00 00 80 3F BD 01 00 00 00 40 BD 01 00 00 40 40"),
      readCase<Safety>("safety: varint 5 reads true", nullptr, "08 05", [](Safety& m) { m.setMotionStop(true); }, "08 01"),
      readCase<Safety>("safety: field 1 as fixed32 is skipped", nullptr, "0D 00 00 00 00", nullptr, ""),
      readCase<RemoteServices>(
          "remote services: parts in any order", nullptr, "1A 00 0A 00",
          [](RemoteServices& m) {
            (void)m.getMutableCalibrate();
            (void)m.getMutableDataCapture();
          },
          "0A 00 1A 00"),
      readCase<RemoteServices>(
          "remote services: a second safety part merges", nullptr, "12 02 08 01 12 00",
          [](RemoteServices& m) { m.getMutableSafety().setMotionStop(true); }, "12 02 08 01"),
      readCase<RemoteServices>(
          "remote services: a mistyped part and field 4 are skipped", nullptr, "08 01 22 00 20 05", nullptr, ""),
  });
  // A run of 6 bytes holds one float and leaves 2 bytes for the next; a run of 8 with 4 bytes
  // behind it ends early too, so both count as truncated. 0E is field 1 with wire type 6, which
  // protobuf does not define. 0C is an end-group tag: it closes a group, and a length-delimited
  // part is not one.
  vaxo::testing::expectErrorCases({
      errorCase<DataCapture>("data capture: a packed channel of 6 bytes", "AA 01 06 00 00 80 3F 00 00",
                             vaxo::testing::kTruncated),
      errorCase<Calibrate>("calibrate: a packed run past the input", "B2 01 08 00 00 80 3F", vaxo::testing::kTruncated),
      errorCase<RemoteServices>("remote services: a zero tag", "00", vaxo::testing::kInvalidTag),
      errorCase<RemoteServices>("remote services: wire type 6", "0E", vaxo::testing::kInvalidWireType),
      errorCase<RemoteServices>("remote services: a part ends on an end-group tag", "0A 01 0C",
                                vaxo::testing::kInvalidEndTag),
  });
}

TEST(ServicesMessagesTest, InTheRootMessage) {
  vaxo::testing::expectWireCases({
      wireCase<core::RootMessage>(
          "root: an empty remote-services part", [](core::RootMessage& m) { (void)m.getMutableRemoteServices(); },
          "FA 01 00", R"({"remoteServices":{}})"),
      wireCase<core::RootMessage>(
          "root: the request flag before the part",
          [](core::RootMessage& m) {
            (void)m.getMutableRemoteServices();
            // The flag is field 32 (80 02) and the part field 31 (FA 01), so neither the call
            // order nor the field number gives the expected bytes; the plain flag goes before the
            // nested message.
            m.setRequestRemoteServices(true);
          },
          "80 02 01 FA 01 00", R"({"requestRemoteServices":true,"remoteServices":{}})"),
  });
  // The error has to come out through the outer read: the envelope is 1 byte long, and that byte
  // is the end-group tag, met inside the nested part.
  vaxo::testing::expectErrorCases({
      errorCase<core::RootMessage>("root: the envelope ends on an end-group tag", "FA 01 01 0C",
                                   vaxo::testing::kInvalidEndTag),
  });
}

TEST(ServicesMessagesTest, NegativeEnumNumbersSetDirectlyTakeTenBytes) {
  DataCapture capture;
  // A direct set does not check the number against the named ones, unlike a read, which drops -1.
  // The int32 is sign-extended to 64 bits for the varint, and 64 bits at 7 per byte need 10 bytes;
  // with the tag that makes the 11 of getSerializedSize().
  capture.setAction(-1);
  EXPECT_EQ(encodeHex(capture), "08 FF FF FF FF FF FF FF FF FF 01");
  EXPECT_EQ(capture.getSerializedSize(), 11);
  EXPECT_EQ(vaxo::testing::compactJson(capture), R"({"action":-1})");

  Calibrate calibrate;
  // 7 falls in the gap between HALLS (3) and MD_ENC_A1 (10) and prints as a number. 12 has a name
  // and prints as text.
  calibrate.setCalibrationTarget(7);
  EXPECT_EQ(vaxo::testing::compactJson(calibrate), R"({"calibrationTarget":7})");
  calibrate.setCalibrationTarget(12);
  EXPECT_EQ(vaxo::testing::compactJson(calibrate), R"({"calibrationTarget":"MD_ENC_B1"})");
}

TEST(ServicesMessagesTest, MergeAppendsListsAndPresenceDecidesEquality) {
  Calibrate target;
  // The sector is absent in the other message, so the merge must leave 4 in place. The lists are
  // joined, with the target's own 3.0 ahead of the incoming 1.0 and 2.0.
  target.addSetAccelOffsetValue(3.0f).setCalibrationSector(4);
  Calibrate other;
  other.addSetAccelOffsetValue(1.0f).addSetAccelOffsetValue(2.0f);
  target.mergeFrom(other);
  EXPECT_EQ(encodeHex(target), "E8 01 04 C5 01 00 00 40 40 C5 01 00 00 80 3F C5 01 00 00 00 40");

  DataCapture one;
  one.addCh3Data(1.0f);
  DataCapture two;
  // Merging this into the first message gives 1, 2, 3; the other way round it would be 2, 3, 1, so
  // the direction of a merge matters for lists.
  two.addCh3Data(2.0f).addCh3Data(3.0f);
  one.mergeFrom(two);
  EXPECT_EQ(encodeHex(one), "BD 01 00 00 80 3F BD 01 00 00 00 40 BD 01 00 00 40 40");

  Calibrate empty;
  Calibrate present;
  (void)present.getMutableSetAccelOffsetValue();
  // Both messages write zero bytes, but equals() tells a present empty list from an absent one.
  // Asking for the mutable list was enough to make it present.
  EXPECT_FALSE(empty.equals(present));

  DataCapture nan1;
  DataCapture nan2;
  // The == operator on floats answers the other way for both pairs: NaN == NaN is false and 0.0f
  // == -0.0f is true. equals() has to match two NaNs whatever their payload, and has to tell the
  // two zeros apart.
  nan1.setTriggerThreshold(std::numeric_limits<float>::quiet_NaN());
  nan2.setTriggerThreshold(kNaNPayload);
  EXPECT_TRUE(nan1.equals(nan2));
  nan1.setTriggerThreshold(0.0f);
  nan2.setTriggerThreshold(-0.0f);
  EXPECT_FALSE(nan1.equals(nan2));

  // After clearQuick absent parts may hold anything; they do not count.
  RemoteServices a;
  RemoteServices b;
  // Sector 9 is put into a part that the next call makes absent, while the other message has no
  // calibrate part at all. The safety part is then made present on both sides, and that is all the
  // comparison may look at.
  a.getMutableCalibrate().setCalibrationSector(9);
  a.clearQuick();
  (void)a.getMutableSafety();
  (void)b.getMutableSafety();
  EXPECT_TRUE(a.equals(b));

  RemoteServices source;
  source.getMutableCalibrate().setCalibrationSector(1);
  const auto clone = source.clone();
  // The cast gives back the concrete type so that the nested part can be changed. Setting 2 in the
  // clone must not reach the source, so a clone needs its own nested parts and may not share them.
  static_cast<RemoteServices&>(*clone).getMutableCalibrate().setCalibrationSector(2);
  EXPECT_EQ(source.getCalibrate().getCalibrationSector(), 1u);
}

// Results are compared by address: a number has to lead to the one shared constant, not to an
// equal copy. A number without a name gives nullptr, which a caller has to check before using the
// result.
TEST(ServicesMessagesTest, EnumsConvertByNumber) {
  const auto& targets = Target::CalibrationTargetConverter::INSTANCE;
  EXPECT_EQ(targets.forNumber(3), &Target::HALLS);
  // 4 to 9 are a hole inside the range, so a lookup that checked just the lowest and highest
  // number, or used the number as an index, would fail here. 14 and -1 lie just outside.
  for (std::int32_t n : {4, 5, 6, 7, 8, 9, 14, -1}) EXPECT_EQ(targets.forNumber(n), nullptr) << n;
  EXPECT_EQ(targets.forNumber(10), &Target::MD_ENC_A1);
  EXPECT_EQ(targets.forNumber(13), &Target::MD_ENC_B2);
  const auto& types = Type::CalibrationTypeConverter::INSTANCE;
  EXPECT_EQ(types.forNumber(3), &Type::HALL_OFFSET);
  EXPECT_EQ(types.forNumber(10), &Type::SPWL);
  for (std::int32_t n : {4, 5, 6, 7, 8, 9, 11, -1}) EXPECT_EQ(types.forNumber(n), nullptr) << n;
  EXPECT_EQ(Action::forNumber(5), nullptr);
  EXPECT_EQ(Action::forNumber(-1), nullptr);
  EXPECT_EQ(CaptureAction::ActionsConverter::INSTANCE.forNumber(3), &CaptureAction::READ_CONFIG);
  EXPECT_EQ(CaptureAction::forNumber(4), nullptr);
  EXPECT_EQ(CaptureMode::forNumber(5), nullptr);
  EXPECT_EQ(State::forNumber(5), nullptr);
  EXPECT_EQ(Source::SourcesConverter::INSTANCE.forNumber(26), &Source::AUX_8);
  EXPECT_EQ(Source::forNumber(27), nullptr);
  EXPECT_EQ(Source::D_T_UTILIZATION.getName(), "D_T_UTILIZATION");

  ASSERT_EQ(Target::values().size(), 8u);
  // Position 4 in values() holds number 10: the list is dense while the numbers have a gap, so an
  // index must not be used as a wire number.
  EXPECT_EQ(Target::values()[4].getName(), "MD_ENC_A1");
  EXPECT_EQ(Target::values()[4].getNumber(), 10);
  // Here position and number agree at both ends: INVALID is first with 0, and AUX_8, the last of
  // 27, has 26. That makes 27 the first number past the named ones.
  ASSERT_EQ(Source::values().size(), 27u);
  EXPECT_EQ(Source::values().front().getName(), "INVALID");
  EXPECT_EQ(Source::values().back().getName(), "AUX_8");
}

}  // namespace
}  // namespace vaxo::protocol::protos::services
