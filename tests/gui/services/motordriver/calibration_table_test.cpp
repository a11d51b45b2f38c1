// The encoder offset table: its requests, its mean and sector copies, and
// its transfers against a simulated motor driver on 127.0.0.1, broken in
// the ways a module or a network breaks.
#include "gui/services/motordriver/calibration_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "captured_reports.hpp"
#include "gui/services/motordriver/cancellation.hpp"
#include "simulated_motor_driver.hpp"
#include "util/errors.hpp"

namespace vaxo::gui::services::motordriver {
namespace {

using core::ipc::network::DeviceAddress;
using EncoderPort = CalibrationTable::EncoderPort;
using Type = CalibrationTable::EncoderCalibrationType;
using RootMessage = CalibrationTable::RootMessage;
using vaxo::testing::SimulatedMotorDriver;
using namespace std::chrono_literals;

constexpr std::int32_t kA1 = 10;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

DeviceAddress at(const SimulatedMotorDriver& module) {
  return DeviceAddress(vaxo::util::SocketAddress{vaxo::util::IpAddress::v4(0x7F000001), module.port()}, 0);
}

// The default stall limit of 30 s would make each stalled transfer that long; 400 ms also appears
// in the failure text the tests compare.
CalibrationTable::SyncOptions quick() {
  CalibrationTable::SyncOptions options;
  options.stallTimeout = 400ms;
  options.connection.socket.bindAddress = vaxo::util::IpAddress::v4(0x7F000001);
  options.exchange = {3, 500};
  return options;
}

// Neighbouring entries differ by 0.001, so no two sectors are alike and one stored in the wrong
// place shows up in a comparison of whole tables.
std::vector<float> ramp(float from = 0.5f) {
  std::vector<float> values(256);
  for (int i = 0; i < 256; ++i) values[static_cast<std::size_t>(i)] = from + 0.001f * static_cast<float>(i);
  return values;
}

// Returns the text of the failure, or an empty string if run returned normally, so a test for a
// given text also catches a missing failure.
std::string failureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

TEST(CalibrationTableTest, TheMeanTakesOnlyFiniteEntries) {
  const float inf = std::numeric_limits<float>::infinity();
  // A table made from a size alone starts out as NaN; with nothing finite to average, the mean is
  // 0 instead of NaN.
  EXPECT_EQ(CalibrationTable(EncoderPort::A1, Type::OffsetTable256, 256).getMean(), 0.0);
  EXPECT_EQ(CalibrationTable(EncoderPort::A1, Type::OffsetTable256, {1.0f, kNaN, 3.0f, inf}, 0).getMean(), 2.0);
  // Kahan summation keeps the small ones that a plain sum drops.
  std::vector<float> values(1000, 1.0e-3f);
  values[0] = 1.0e8f;
  // The float 1.0e-3f is not exactly 0.001, so the expected value widens that same float instead
  // of using the decimal.
  const double expected = (1.0e8 + 999.0 * static_cast<double>(1.0e-3f)) / 1000.0;
  EXPECT_DOUBLE_EQ(CalibrationTable(EncoderPort::A1, Type::OffsetTable256, values, 0).getMean(), expected);
}

// Without a sector the field is left out, which the reader reports differently from a sector of 0;
// the values 1 to 8 show which entry each data field lands in.
RootMessage sectorReply(std::optional<std::uint32_t> sector, bool data = true) {
  RootMessage reply;
  auto& c = reply.getMutableRemoteServices().getMutableCalibrate();
  if (sector) c.setCalibrationSector(*sector);
  if (data) {
    c.setCalibrationData1(1).setCalibrationData2(2).setCalibrationData3(3).setCalibrationData4(4);
    c.setCalibrationData5(5).setCalibrationData6(6).setCalibrationData7(7).setCalibrationData8(8);
  }
  return reply;
}

TEST(CalibrationTableTest, ASectorFromAReplyLandsInItsEightEntries) {
  CalibrationTable table(EncoderPort::A1, Type::OffsetTable256, 256);
  // Sectors count from 1 in messages and from 0 in the return value: sector 32 returns 31 and
  // fills entries 31 * 8 = 248 to 255.
  EXPECT_EQ(table.readSectorFromProto(sectorReply(1)), 0);
  EXPECT_EQ(table.readSectorFromProto(sectorReply(32)), 31);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(table.getOffsets()[static_cast<std::size_t>(i)], static_cast<float>(i + 1));
    EXPECT_EQ(table.getOffsets()[static_cast<std::size_t>(248 + i)], static_cast<float>(i + 1));
  }
  EXPECT_TRUE(std::isnan(table.getOffsets()[8]));
  // A reply that names a sector but carries no data still counts as read: entry 8 goes from NaN to
  // 0.
  EXPECT_EQ(table.readSectorFromProto(sectorReply(2, false)), 1);
  EXPECT_EQ(table.getOffsets()[8], 0.0f);
  // The text gives the zero-based number, so 33 is reported as 32 and 0 as -1.
  EXPECT_EQ(failureOf([&] { table.readSectorFromProto(sectorReply(33)); }), "Sector out of range: 32");
  EXPECT_EQ(failureOf([&] { table.readSectorFromProto(sectorReply(0)); }), "Sector out of range: -1");
  const RootMessage none;
  EXPECT_EQ(failureOf([&] { table.readSectorFromProto(none); }),
            "The response does not include sector information:\n" + none.toString());
}

TEST(CalibrationTableTest, AClearRequestFillsTheHeaderAndThePortConfiguration) {
  RootMessage message;
  RootMessage& same = CalibrationTable::addClearRequest(EncoderPort::B2, Type::OffsetTable256, message);
  EXPECT_EQ(&same, &message);
  const auto& c = message.getRemoteServices().getCalibrate();
  EXPECT_EQ(c.getCalibrationAction(), 1);
  EXPECT_EQ(c.getCalibrationType(), 2);  // NONLINEAR
  EXPECT_EQ(c.getCalibrationTarget(), 13);
  EXPECT_FALSE(c.hasCalibrationSector());
  const auto& config = message.getSettings().getMotorDriver().getEncoders().getEncoderB2Config();
  // A missing offset would read as 0 too, so only the presence check shows that the request really
  // resets it.
  EXPECT_TRUE(config.hasCalibrationType() && config.hasOffset());
  EXPECT_EQ(config.getCalibrationType(), 2);
  EXPECT_EQ(config.getOffset(), 0.0f);

  struct Refused {
    EncoderPort port;
    Type type;
    const char* text;
  };
  // Two checks with two lists: PositionCommand fails the first, which still admits halls, while
  // Halls gets through that one and fails on having no encoder configuration.
  const Refused refused[] = {
      {EncoderPort::Halls, Type::Offset, "Motor encoder must be one of: [a1,a2,b1,b2]"},
      {EncoderPort::PositionCommand, Type::Offset, "Motor encoder must be one of: [a1,a2,b1,b2,halls]"},
      {EncoderPort::A1, Type::Unknown, "Encoder calibration type must be one of: [Disabled,Offset,OffsetTable256]"},
  };
  for (const Refused& r : refused) {
    RootMessage m;
    EXPECT_EQ(failureOf([&] { CalibrationTable::addClearRequest(r.port, r.type, m); }), r.text);
  }
}

TEST(CalibrationTableTest, RequestsGoRoundFromTheSectorAfterTheLast) {
  CalibrationTable table(EncoderPort::A1, Type::OffsetTable256, ramp(), 0);
  CalibrationTable::TableWriter writer(table);
  std::vector<std::uint32_t> sectors;
  // next moves on without waiting for an acknowledgement, starting at sector 2 and reaching sector
  // 1 last.
  for (int i = 0; i < 32; ++i) sectors.push_back(writer.next().getRemoteServices().getCalibrate().getCalibrationSector());
  std::vector<std::uint32_t> expected;
  for (std::uint32_t s = 2; s <= 32; ++s) expected.push_back(s);
  expected.push_back(1);
  EXPECT_EQ(sectors, expected);
  RootMessage& first = writer.next();  // sector 1 again, as nothing was acknowledged
  // The echo holds the zero-based sector and the calibration field the one-based one: echo 1 is
  // sector 2, entries 8 to 15.
  EXPECT_EQ(first.getEcho().getSequenceNumber(), 1U);
  const auto& c = first.getRemoteServices().getCalibrate();
  EXPECT_EQ(c.getCalibrationAction(), 3);
  EXPECT_EQ(c.getCalibrationType(), 2);
  EXPECT_EQ(c.getCalibrationData1(), table.getOffsets()[8]);
  EXPECT_EQ(c.getCalibrationData8(), table.getOffsets()[15]);
  // A reply without echo, or with one naming no sector, acknowledges nothing.
  RootMessage reply;
  writer.accept(reply);
  // 999 lies outside the 32 sectors, so it is ignored rather than used as an index.
  reply.getMutableEcho().setSequenceNumber(999);
  writer.accept(reply);
  EXPECT_EQ(writer.getAcknowledgedCount(), 0);
  reply.getMutableEcho().setSequenceNumber(4);
  writer.accept(reply);
  EXPECT_TRUE(writer.isAcknowledged(4));
  reply.setNumErrors(1);
  reply.getMutableEcho().setSequenceNumber(5);
  // The sector is marked before the error count ends the call, so sector 5 is acknowledged even
  // though accept throws.
  EXPECT_EQ(failureOf([&] { writer.accept(reply); }), "Encountered error: " + reply.toString());
  EXPECT_TRUE(writer.isAcknowledged(5));
}

TEST(CalibrationTableTest, AWrittenTableIsTheModulesInSectorOrder) {
  SimulatedMotorDriver module;
  ASSERT_TRUE(module.bound());
  CalibrationTable table(EncoderPort::A1, Type::OffsetTable256, ramp(), 0);
  std::vector<std::uint32_t> seen;
  table.writeToDevice(
      at(module), [&](const RootMessage& m) { seen.push_back(m.getRemoteServices().getCalibrate().getCalibrationSector()); },
      nullptr, quick());
  EXPECT_EQ(module.table(kA1), table.getOffsets());
  // More than 32 is allowed because a sector may be sent again before its reply is in; the order
  // is checked for the first round.
  ASSERT_GE(seen.size(), 32U);
  for (std::uint32_t i = 0; i < 31; ++i) EXPECT_EQ(seen[i], i + 2);
  EXPECT_EQ(seen[31], 1U);
}

struct Fault {
  const char* name;
  SimulatedMotorDriver::Knobs knobs;
  const char* failure;  // start of the failure's text, or nullptr for a complete read
};

class TableReadTest : public ::testing::TestWithParam<Fault> {};

TEST_P(TableReadTest, EndsCompleteOrFailsNamingWhy) {
  const Fault& fault = GetParam();
  SimulatedMotorDriver module(0, fault.knobs);
  ASSERT_TRUE(module.bound());
  // The module's values start at -1, while the local table starts as NaN. A sector never read
  // would leave NaN, which compares unequal even to itself, so the comparison below cannot miss
  // it.
  module.setTable(kA1, ramp(-1.0f));
  CalibrationTable table(EncoderPort::A1, Type::OffsetTable256, 256);
  CalibrationTable::TableReader reader(table);
  const auto started = std::chrono::steady_clock::now();
  const std::string failure = failureOf([&] { CalibrationTable::syncTable(at(module), reader, nullptr, nullptr, quick()); });
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  if (!fault.failure) {
    EXPECT_EQ(failure, "");
    EXPECT_EQ(table.getOffsets(), ramp(-1.0f));
  } else {
    EXPECT_TRUE(failure.starts_with(fault.failure)) << failure;
  }
}

SimulatedMotorDriver::Knobs knobs(void (*set)(SimulatedMotorDriver::Knobs&)) {
  SimulatedMotorDriver::Knobs k;
  set(k);
  return k;
}

const std::string kMissingAll = [] {
  std::string text = "; missing sectors: ";
  for (int s = 1; s <= 32; ++s) text += (s > 1 ? ", " : "") + std::to_string(s);
  return text;
}();

// Doubled, lost or late replies still end in a complete table, since outstanding sectors are asked
// for again. Replies with a foreign echo or none bring no sector, so they end like silence, at the
// stall limit. A reported error and a sector outside the table have failures of their own.
INSTANTIATE_TEST_SUITE_P(
    Faults, TableReadTest,
    ::testing::Values(Fault{"plain", {}, nullptr},
                      Fault{"duplicates", knobs([](auto& k) { k.duplicates = true; }), nullptr},
                      Fault{"drop20", knobs([](auto& k) { k.dropPercent = 20; }), nullptr},
                      Fault{"delay", knobs([](auto& k) { k.delayMillis = 3; }), nullptr},
                      Fault{"echo999", knobs([](auto& k) { k.echo999 = true; }), "No new sector from "},
                      Fault{"noEcho", knobs([](auto& k) { k.noEcho = true; }), "No new sector from "},
                      Fault{"silence", knobs([](auto& k) { k.silence = true; }), "No new sector from "},
                      // Replies naming the next sector are ignored up to the
                      // last one's, whose next sector is outside the table.
                      Fault{"badSector", knobs([](auto& k) { k.badSector = true; }), "Sector out of range: 32"},
                      Fault{"errors", knobs([](auto& k) { k.numErrors = 1; }), "Encountered error: {"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

TEST(CalibrationTableTest, AStalledTransferNamesEveryMissingSector) {
  SimulatedMotorDriver module(0, knobs([](auto& k) { k.silence = true; }));
  CalibrationTable table(EncoderPort::A1, Type::OffsetTable256, 256);
  CalibrationTable::TableReader reader(table);
  const std::string failure = failureOf([&] { CalibrationTable::syncTable(at(module), reader, nullptr, nullptr, quick()); });
  EXPECT_TRUE(failure.ends_with(" in 400 ms" + kMissingAll)) << failure;
}

TEST(CalibrationTableTest, AStallIsAnnouncedAtEveryNoticeUntilItsLimit) {
  const CalibrationTable::SyncOptions defaults;
  EXPECT_EQ(defaults.stallTimeout, 30s);
  EXPECT_EQ(defaults.stallNotice, 5s);
  vaxo::testing::CapturedReports reports;
  SimulatedMotorDriver module(0, knobs([](auto& k) { k.silence = true; }));
  CalibrationTable::SyncOptions options = quick();
  // With a notice every 100 ms and a limit of 1000 ms, notices fall at 100 to 900 ms; at 1000 ms
  // the failure takes over, hence nine at most.
  options.stallTimeout = 1000ms;
  options.stallNotice = 100ms;
  CalibrationTable table(EncoderPort::A1, Type::OffsetTable256, 256);
  CalibrationTable::TableReader reader(table);
  const std::string failure = failureOf([&] { CalibrationTable::syncTable(at(module), reader, nullptr, nullptr, options); });
  EXPECT_TRUE(failure.ends_with(" in 1000 ms" + kMissingAll)) << failure;
  // One line per notice interval, in order; a loaded machine may reach the
  // limit before the last ones, never announce one twice or skip one.
  const std::string prefix = "No new sector from " + at(module).toString() + " for ";
  std::string expected;
  const std::string err = reports.err();
  // Stops as soon as expected is as long as the captured text, so missing lines at the end are
  // accepted while a gap or a repeat makes the texts differ.
  for (int k = 1; k <= 9 && expected.size() < err.size(); ++k) {
    expected += prefix + std::to_string(100 * k) + " ms; waiting up to 1000 ms\n";
  }
  // Without this, no notices at all would pass, because expected would be empty too.
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(err, expected);
}

TEST(CalibrationTableTest, ATableWithoutSectorsSendsNothing) {
  SimulatedMotorDriver module;
  // Seven entries do not fill one sector of eight, so the transfer has nothing to ask for and ends
  // without a failure.
  CalibrationTable table(EncoderPort::A1, Type::OffsetTable256, 7);
  CalibrationTable::TableReader reader(table);
  CalibrationTable::syncTable(at(module), reader, nullptr, nullptr, quick());
  // Gives a message sent by mistake time to reach the module before the count is read.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(module.receivedCount(), 0U);
}

TEST(CalibrationTableTest, ANonFiniteEntryIsNeverWritten) {
  SimulatedMotorDriver module;
  std::vector<float> values = ramp();
  // Entry 77 belongs to sector 10, entries 72 to 79. The whole table has to be checked first, or
  // the sectors ahead of it would be on the module by the time it is found.
  values[77] = kNaN;
  CalibrationTable table(EncoderPort::A1, Type::OffsetTable256, values, 0);
  EXPECT_EQ(failureOf([&] { table.writeToDevice(at(module), nullptr, nullptr, quick()); }),
            "Table entry 77 is not finite; nothing was sent");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(module.receivedCount(), 0U);
}

TEST(CalibrationTableTest, AnOffsetTableIsOneAcknowledgedConfiguration) {
  SimulatedMotorDriver module;
  // With type Offset the ramp's values are not sent: the transfer is a single settings message
  // with calibration type 1 and offset 0, and no sector messages.
  CalibrationTable table(EncoderPort::B1, Type::Offset, ramp(), 0);
  table.writeToDevice(at(module), nullptr, nullptr, quick());
  const auto received = module.received();
  ASSERT_EQ(received.size(), 1U);
  EXPECT_FALSE(received[0].hasRemoteServices());
  const auto& config = received[0].getSettings().getMotorDriver().getEncoders().getEncoderB1Config();
  EXPECT_EQ(config.getCalibrationType(), 1);
  EXPECT_EQ(config.getOffset(), 0.0f);
  CalibrationTable halls(EncoderPort::Halls, Type::Offset, ramp(), 0);
  EXPECT_EQ(failureOf([&] { halls.writeToDevice(at(module), nullptr, nullptr, quick()); }),
            "Motor encoder must be one of: [a1,a2,b1,b2]");
  // This path waits for an acknowledgement instead of counting sectors, so a silent module gives
  // the exchange's failure and not the stall's.
  module.setKnobs(knobs([](auto& k) { k.silence = true; }));
  EXPECT_TRUE(failureOf([&] { table.writeToDevice(at(module), nullptr, nullptr, quick()); })
                  .starts_with("No acknowledgement from "));
}

TEST(CalibrationTableTest, AStopEndsTheTransferAsInterrupted) {
  SimulatedMotorDriver module(0, knobs([](auto& k) { k.silence = true; }));
  std::stop_source stop;
  CalibrationTable::SyncOptions options = quick();
  options.stop = stop.get_token();
  // Far beyond the stop at 100 ms, so the stall limit cannot end the transfer first.
  options.stallTimeout = 10s;
  CalibrationTable table(EncoderPort::A1, Type::OffsetTable256, 256);
  CalibrationTable::TableReader reader(table);
  std::jthread stopper([&] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  EXPECT_THROW(CalibrationTable::syncTable(at(module), reader, nullptr, nullptr, options), InterruptedError);
}

}  // namespace
}  // namespace vaxo::gui::services::motordriver
