// Hostile and broken input against the settings, motor-driver, service and
// bootloader messages: what a failed read leaves behind, what a length in the
// input may make the message allocate, and where a run of repeated elements
// ends.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "message_cases.hpp"
#include "protocol/protos/bootloader/bootloader.hpp"
#include "protocol/protos/bootloader/read.hpp"
#include "protocol/protos/bootloader/write.hpp"
#include "protocol/protos/motordriver/encoders.hpp"
#include "protocol/protos/motordriver/motor_driver.hpp"
#include "protocol/protos/services/remote_services.hpp"
#include "protocol/protos/settings/actuator.hpp"
#include "protocol/protos/settings/io_config.hpp"
#include "protocol/protos/settings/mobile.hpp"
#include "protocol/protos/settings/name.hpp"
#include "protocol/protos/settings/runtime_data.hpp"
#include "protocol/protos/settings/settings.hpp"
#include "protocol/protos/settings/user_settings.hpp"
#include "wirelet/repeated_field.hpp"

namespace vaxo::protocol::protos {
namespace {

using vaxo::testing::encodeHex;
using vaxo::testing::kNegativeSize;
using vaxo::testing::kTruncated;
using vaxo::testing::MessageMaker;
using vaxo::testing::maker;
using vaxo::testing::mergeError;

// A nested read that fails half-way: whatever it merged into the part must
// not outlive the owner's clear (or quick clear), although the part's
// presence bit in the owner was never set. `touch` marks the part present
// again, as the next writer of the reused message does; the owner must then
// write the part empty.
struct NestedFailure {
  std::string name;
  MessageMaker owner;
  std::string input;
  std::function<void(wirelet::ProtoMessage&)> touch;
  std::string afterTouch;
};

template <class M>
NestedFailure nestedFailure(std::string name, std::string input, void (*touch)(M&), std::string afterTouch) {
  return {std::move(name), maker<M>(nullptr), std::move(input),
          [touch](wirelet::ProtoMessage& m) { touch(static_cast<M&>(m)); }, std::move(afterTouch)};
}

TEST(ModuleMessagesSafetyTest, AFailedNestedReadLeavesNothingForTheOwnersClear) {
  const std::vector<NestedFailure> cases = {
      nestedFailure<settings::Settings>(
          "settings: name", "0A 05 0A 01 61 12 05", [](settings::Settings& m) { (void)m.getMutableName(); }, "0A 00"),
      nestedFailure<settings::Settings>(
          "settings: the actuator's gear train", "1A 09 A2 01 06 15 00 00 00 3F 1D",
          [](settings::Settings& m) { (void)m.getMutableActuator().getMutableGearTrain(); }, "1A 03 A2 01 00"),
      nestedFailure<settings::Settings>(
          "settings: mobile layout", "32 05 A2 06 05 01 02", [](settings::Settings& m) { (void)m.getMutableMobile(); },
          "32 00"),
      nestedFailure<settings::Settings>(
          "settings: user settings", "3A 07 0D 00 00 80 3F 5A 09",
          [](settings::Settings& m) { (void)m.getMutableUserSettings(); }, "3A 00"),
      nestedFailure<settings::Settings>(
          "settings: the motor driver's motor", "2A 09 22 07 0D 00 00 80 3F 15 00",
          [](settings::Settings& m) { (void)m.getMutableMotorDriver().getMutableMotor(); }, "2A 02 22 00"),
      nestedFailure<settings::Actuator>(
          "actuator: position gains", "1A 07 0D 00 00 80 3F 15 00",
          [](settings::Actuator& m) { (void)m.getMutablePositionGains(); }, "1A 00"),
      nestedFailure<settings::IoConfig>(
          "io config: bank a", "0A 04 08 01 4A 05", [](settings::IoConfig& m) { (void)m.getMutableA(); }, "0A 00"),
      nestedFailure<settings::RuntimeData>(
          "runtime data: a histogram run", "92 03 07 0D 00 00 80 3F 0D 00",
          [](settings::RuntimeData& m) { (void)m.getMutableElectricalPower(); }, "92 03 00"),
      nestedFailure<motordriver::MotorDriver>(
          "motor driver: controller gains", "12 09 52 07 0D 00 00 80 3F 15 00",
          [](motordriver::MotorDriver& m) { (void)m.getMutableController().getMutableFocIdGains(); }, "12 02 52 00"),
      nestedFailure<motordriver::Encoders>(
          "encoders: hall config", "4A 04 20 05 28 80",
          [](motordriver::Encoders& m) { (void)m.getMutableHallConfig(); }, "4A 00"),
      nestedFailure<services::RemoteServices>(
          "remote services: calibrate", "0A 08 2D 00 00 80 3F 4D 00 00",
          [](services::RemoteServices& m) { (void)m.getMutableCalibrate(); }, "0A 00"),
      nestedFailure<services::RemoteServices>(
          "remote services: a data-capture channel", "1A 0A AD 01 00 00 80 3F AD 01 00 00",
          [](services::RemoteServices& m) { (void)m.getMutableDataCapture(); }, "1A 00"),
      nestedFailure<bootloader::Bootloader>(
          "bootloader: write data", "12 05 08 01 42 05 00",
          [](bootloader::Bootloader& m) { (void)m.getMutableWrite(); }, "12 00"),
  };
  for (const NestedFailure& c : cases) {
    for (const bool quick : {false, true}) {
      SCOPED_TRACE(c.name + (quick ? " (clearQuick)" : " (clear)"));
      const auto owner = c.owner();
      EXPECT_EQ(mergeError(*owner, c.input), kTruncated);
      if (quick) {
        owner->clearQuick();
      } else {
        owner->clear();
      }
      c.touch(*owner);
      EXPECT_EQ(encodeHex(*owner), vaxo::testing::toHex(vaxo::testing::fromHex(c.afterTouch)));
    }
  }
}

// A byte count in the input larger than the input must fail before the
// field's storage grows to it.
struct HugeLength {
  std::string name;
  MessageMaker blank;
  std::string input;
  std::string_view error;
  std::function<std::int64_t(const wirelet::ProtoMessage&)> storage;
};

template <class M>
HugeLength hugeLength(std::string name, std::string input, std::string_view error,
                      std::int64_t (*storage)(const M&)) {
  return {std::move(name), maker<M>(nullptr), std::move(input), error,
          [storage](const wirelet::ProtoMessage& m) { return storage(static_cast<const M&>(m)); }};
}

std::int64_t stringStorage(const wirelet::RepeatedString& strings) {
  std::int64_t total = strings.capacity();
  for (const wirelet::Utf8String& s : strings) total += s.capacity();
  return total;
}

TEST(ModuleMessagesSafetyTest, LengthsAreCheckedBeforeStorageGrows) {
  const std::vector<HugeLength> cases = {
      hugeLength<settings::Mobile>("mobile: layout", "A2 06 FF FF FF 7F 01 02 03", kTruncated,
                                   [](const settings::Mobile& m) -> std::int64_t { return m.getLayout().capacity(); }),
      hugeLength<settings::Mobile>("mobile: negative layout length", "A2 06 FF FF FF FF 0F", kNegativeSize,
                                   [](const settings::Mobile& m) -> std::int64_t { return m.getLayout().capacity(); }),
      hugeLength<settings::Name>("name: name", "0A FF FF FF FF 07 61", kTruncated,
                                 [](const settings::Name& m) -> std::int64_t { return m.getName().capacity(); }),
      hugeLength<settings::PinBankConfig>(
          "pin bank: label", "4A 80 80 80 80 04 41", kTruncated,
          [](const settings::PinBankConfig& m) -> std::int64_t { return m.getPin1Label().capacity(); }),
      hugeLength<settings::UserSettings>(
          "user settings: data 8", "92 01 FF FF FF FF 07 00", kTruncated,
          [](const settings::UserSettings& m) -> std::int64_t { return m.getData8().capacity(); }),
      hugeLength<settings::Actuator>(
          "actuator: packed spring constants", "82 01 FF FF FF 7F 00 00 80 3F", kTruncated,
          [](const settings::Actuator& m) -> std::int64_t { return m.getPolySpringConsts().capacity(); }),
      hugeLength<settings::Actuator>(
          "actuator: packed strategies", "12 FF FF FF 7F 01 02", kTruncated,
          [](const settings::Actuator& m) -> std::int64_t { return m.getAvailableStrategies().capacity(); }),
      hugeLength<settings::RuntimeDataArray>(
          "histogram: packed buckets", "12 80 80 80 80 04 01 02", kTruncated,
          [](const settings::RuntimeDataArray& m) -> std::int64_t { return m.getBuckets().capacity(); }),
      hugeLength<motordriver::MotorDriver>(
          "motor driver: an error text", "7A FF FF FF FF 07 61", kTruncated,
          [](const motordriver::MotorDriver& m) { return stringStorage(m.getConfigErrors()); }),
      hugeLength<bootloader::Write>("write: data", "42 FF FF FF FF 07 00", kTruncated,
                                    [](const bootloader::Write& m) -> std::int64_t { return m.getData().capacity(); }),
      hugeLength<bootloader::Write>("write: debug", "5A FF FF FF 7F 61", kTruncated,
                                    [](const bootloader::Write& m) -> std::int64_t { return m.getDebug().capacity(); }),
      hugeLength<bootloader::SetKey>("set key: negative key length", "0A FF FF FF FF 0F", kNegativeSize,
                                     [](const bootloader::SetKey& m) -> std::int64_t { return m.getKey().capacity(); }),
  };
  for (const HugeLength& c : cases) {
    SCOPED_TRACE(c.name);
    const auto message = c.blank();
    EXPECT_EQ(mergeError(*message, c.input), c.error);
    EXPECT_LE(c.storage(*message), 16);
  }
}

// A run of elements under one tag ends where the enclosing message ends: the
// element after it belongs to the owner (which skips it here, since the
// field number means nothing there), and the run reserves only what it holds.
struct RunCase {
  std::string name;
  MessageMaker blank;
  std::string input;
  std::function<const wirelet::RepeatedField&(const wirelet::ProtoMessage&)> list;
  std::int32_t length;
  std::string output;
};

template <class M>
RunCase runCase(std::string name, std::string input, const wirelet::RepeatedField& (*list)(const M&),
                std::int32_t length, std::string output) {
  return {std::move(name), maker<M>(nullptr), std::move(input),
          [list](const wirelet::ProtoMessage& m) -> const wirelet::RepeatedField& { return list(static_cast<const M&>(m)); },
          length, std::move(output)};
}

TEST(ModuleMessagesSafetyTest, RepeatedRunsStayInsideTheirMessage) {
  const std::vector<RunCase> cases = {
      runCase<settings::Settings>(
          "settings: spring constants", "1A 06 85 01 00 00 80 3F 85 01 00 00 00 40",
          [](const settings::Settings& m) -> const wirelet::RepeatedField& {
            return m.getActuator().getPolySpringConsts();
          },
          1, "1A 06 85 01 00 00 80 3F"),
      runCase<settings::Settings>(
          "settings: available strategies", "1A 02 10 01 10 02",
          [](const settings::Settings& m) -> const wirelet::RepeatedField& {
            return m.getActuator().getAvailableStrategies();
          },
          1, "1A 02 10 01"),
      runCase<settings::Settings>(
          "settings: motor-driver errors", "2A 03 7A 01 61 7A 01 62",
          [](const settings::Settings& m) -> const wirelet::RepeatedField& {
            return m.getMotorDriver().getConfigErrors();
          },
          1, "2A 03 7A 01 61"),
      runCase<settings::RuntimeData>(
          "runtime data: buckets", "92 03 02 10 03 10 05",
          [](const settings::RuntimeData& m) -> const wirelet::RepeatedField& {
            return m.getElectricalPower().getBuckets();
          },
          1, "92 03 02 10 03"),
      runCase<settings::RuntimeData>(
          "runtime data: thresholds", "92 03 05 0D 00 00 80 3F 0D 00 00 00 40",
          [](const settings::RuntimeData& m) -> const wirelet::RepeatedField& {
            return m.getElectricalPower().getThresholds();
          },
          1, "92 03 05 0D 00 00 80 3F"),
      runCase<services::RemoteServices>(
          "remote services: IMU rotation", "0A 06 B5 01 00 00 80 3F B5 01 00 00 00 40",
          [](const services::RemoteServices& m) -> const wirelet::RepeatedField& {
            return m.getCalibrate().getSetImuRotationValue();
          },
          1, "0A 06 B5 01 00 00 80 3F"),
      runCase<services::RemoteServices>(
          "remote services: a capture channel", "1A 06 AD 01 00 00 80 3F AD 01 00 00 00 40",
          [](const services::RemoteServices& m) -> const wirelet::RepeatedField& {
            return m.getDataCapture().getCh1Data();
          },
          1, "1A 06 AD 01 00 00 80 3F"),
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto message = c.blank();
    vaxo::testing::mergeHex(*message, c.input);
    EXPECT_EQ(c.list(*message).length(), c.length);
    EXPECT_EQ(c.list(*message).capacity(), c.length);
    EXPECT_EQ(encodeHex(*message), vaxo::testing::toHex(vaxo::testing::fromHex(c.output)));
  }

  vaxo::testing::expectErrorCases({
      vaxo::testing::errorCase<settings::Actuator>("actuator: the run's last element is cut",
                                                   "85 01 00 00 80 3F 85 01 00 00", kTruncated),
      vaxo::testing::errorCase<settings::Actuator>("actuator: the run's last tag is cut", "85 01 00 00 80 3F 85",
                                                   kTruncated),
      vaxo::testing::errorCase<services::DataCapture>("data capture: a run cut by its message's end",
                                                      "AD 01 00 00 80 3F AD 01 00", kTruncated),
  });
}

}  // namespace
}  // namespace vaxo::protocol::protos
