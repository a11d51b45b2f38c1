// The ADC offset calibration against a simulated motor driver on 127.0.0.1:
// the messages in order, the offsets it writes against numpy's fit of the
// pairs it recorded, and the faults that must send no offsets.
#include "gui/services/motordriver/adc_calibration_task.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "captured_reports.hpp"
#include "gui/services/motordriver/cancellation.hpp"
#include "simulated_motor_driver.hpp"
#include "subprocess.hpp"

namespace vaxo::gui::services::motordriver {
namespace {

using core::ipc::network::DeviceAddress;
using RootMessage = protocol::protos::core::RootMessage;
using vaxo::testing::SimulatedMotorDriver;
using namespace std::chrono_literals;

DeviceAddress at(const SimulatedMotorDriver& module) {
  return DeviceAddress(vaxo::util::SocketAddress{vaxo::util::IpAddress::v4(0x7F000001), module.port()}, 0);
}

AdcCalibrationTask::Options quick() {
  AdcCalibrationTask::Options options;
  options.exchange = {3, 500};
  options.connection.socket.bindAddress = vaxo::util::IpAddress::v4(0x7F000001);
  options.settle = 20ms;
  return options;
}

// The sweep is centred on 38 and 4 wide in 200 steps, so trial i has the value 36 + 0.02 * i and
// the last one 39.98; the upper edge, 40, is never tried.
AdcCalibrationTask task(const SimulatedMotorDriver& module, AdcCalibrationTask::Options options = quick()) {
  return AdcCalibrationTask(ProgressLogger::getDefault(), at(module), core::messages::enums::ControlStrategy::NONE, 38.0f,
                            4.0f, 200, std::move(options));
}

// numpy.polyfit(outputs, inputs, 1)[1], the constant term, of each series.
double numpyOffset(const CalibrationSamples& series) {
  // mkstemp replaces the X's in this array, so it must be writable; the unique name keeps test
  // processes running side by side out of each other's file.
  char path[] = "/tmp/vaxo-adc-XXXXXX";
  const int fd = ::mkstemp(path);
  ::close(fd);
  {
    // The inner block closes the stream, and so flushes it, before Python opens the file.
    std::ofstream file(path);
    // Seventeen significant digits bring a double back exactly, so numpy fits the very values that
    // were recorded.
    file.precision(17);
    // The output goes first because the script takes column 0 as x and column 1 as y; the constant
    // term is then the input at which the output is zero.
    for (std::int32_t i = 0; i < series.getNumSamples(); ++i) file << series.getOutput(i) << ' ' << series.getInput(i) << '\n';
  }
  const auto r = vaxo::testing::runProcess(
      {"/usr/bin/python3", "-c",
       "import sys, numpy as np\nd = np.loadtxt(sys.argv[1], ndmin=2)\nprint(repr(float(np.polyfit(d[:,0], d[:,1], 1)[1])))\n",
       path});
  ::unlink(path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return std::stod(r.out);
}

// Tells the final offsets from the trials by the presence of persistAll: a trial carries it
// explicitly as false, the final message leaves it out. Testing its value would not separate them.
std::vector<RootMessage> offsetMessages(const SimulatedMotorDriver& module) {
  std::vector<RootMessage> found;
  for (RootMessage& m : module.received()) {
    const auto& s = m.getSettings();
    if (m.hasSettings() && !s.hasPersistAll() && s.getMotorDriver().hasBoardCalibration()) found.push_back(std::move(m));
  }
  return found;
}

// The exact comparisons demand one float multiplication and one addition per index; a running sum
// of 0.02f or arithmetic in double could land on a neighbouring float.
TEST(AdcCalibrationTaskTest, TrialValuesAreTheSinglePrecisionSweep) {
  SimulatedMotorDriver module;
  const AdcCalibrationTask adc = task(module);
  EXPECT_EQ(adc.trialValue(0), 36.0f);
  EXPECT_EQ(adc.trialValue(1), 36.0f + 0.02f);
  EXPECT_EQ(adc.trialValue(199), 36.0f + 0.02f * 199.0f);
  EXPECT_NEAR(adc.trialValue(199), 39.98f, 1e-5f);
}

TEST(AdcCalibrationTaskTest, WritesNumpysRoundedOffsetsNearTheTruth) {
  vaxo::testing::CapturedReports reports;
  SimulatedMotorDriver module;
  ASSERT_TRUE(module.bound());
  auto result = task(module).call();
  const CalibrationSamples* series[] = {&result->a, &result->b, &result->c, &result->bus};
  // A late acknowledgement may bring a second attempt of the same message.
  const auto written = offsetMessages(module);
  ASSERT_GE(written.size(), 1U);
  for (const RootMessage& again : written) {
    EXPECT_EQ(again.getSettings().getMotorDriver().getBoardCalibration().getOffsetIA(),
              written[0].getSettings().getMotorDriver().getBoardCalibration().getOffsetIA());
  }
  const auto& bc = written[0].getSettings().getMotorDriver().getBoardCalibration();
  const float sent[] = {bc.getOffsetIA(), bc.getOffsetIB(), bc.getOffsetIC(), bc.getOffsetIBus()};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(series[k]->getNumSamples(), 150);
    const double reference = CalibrationSamples::roundTo2Decimals(numpyOffset(*series[k]));
    EXPECT_EQ(sent[k], static_cast<float>(reference));
    // Rounding to two decimals can account for 0.005 of the difference, which leaves about as much
    // again for noise in the fit.
    EXPECT_NEAR(sent[k], module.truth().offsets[k], 0.01 + 1e-6);
  }
  EXPECT_TRUE(written[0].getEcho().hasTxTime());
  EXPECT_FALSE(written[0].getEcho().hasSequenceNumber());
  // Strategy OFF first, then trial and request alternating with echoes 0...199.
  const auto received = module.received();
  ASSERT_GE(received.size(), 402U);
  EXPECT_EQ(received[0].getSettings().getActuator().getStrategy(), 0);
  // An absent strategy would read as 0 as well, so its presence is checked separately.
  EXPECT_TRUE(received[0].getSettings().getActuator().hasStrategy());
  // Trial i sits at index 1 + 2i and its request right after it: i = 199 gives 399 and 400, and
  // the offsets follow at 401, which makes 402 messages.
  for (std::size_t i = 0; i < 200; ++i) {
    const RootMessage& trial = received[1 + 2 * i];
    const RootMessage& request = received[2 + 2 * i];
    EXPECT_TRUE(trial.getSettings().hasPersistAll() && !trial.getSettings().getPersistAll());
    EXPECT_EQ(trial.getSettings().getMotorDriver().getBoardCalibration().getOffsetIBus(), 36.0f + 0.02f * static_cast<float>(i));
    EXPECT_TRUE(request.getRequestFeedback() && request.getRequestMotorDriverSettings());
    EXPECT_EQ(request.getEcho().getSequenceNumber(), i);
  }
  EXPECT_TRUE(reports.out().starts_with("Setting control strategy\nTesting different inputs...\nComputing linear regressions on ")) << reports.out();
  EXPECT_TRUE(reports.out().ends_with(" samples:\nSending determined offsets...\nDone.\n")) << reports.out();
}

struct Fault {
  const char* name;
  SimulatedMotorDriver::Knobs knobs;
  const char* failure;
  bool warns;  // the module holds a trial value afterwards
};

class AdcFaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(AdcFaultTest, FailsAndSendsNoOffsets) {
  vaxo::testing::CapturedReports reports;
  const Fault& fault = GetParam();
  SimulatedMotorDriver module(0, fault.knobs);
  // Stays empty if the run returns normally, and then fails the prefix check below, as no expected
  // prefix is empty.
  std::string failure;
  try {
    task(module).call();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  EXPECT_TRUE(failure.starts_with(fault.failure)) << failure;
  EXPECT_TRUE(offsetMessages(module).empty());
  // Both directions count: the warning has to appear when a trial was left in the module and stay
  // away when none was.
  EXPECT_EQ(reports.err().find("is left with trial ADC offsets") != std::string::npos, fault.warns) << reports.err();
}

// A captureless lambda converts to this function pointer, so a table row can set one knob in place
// and keep the defaults of the others.
SimulatedMotorDriver::Knobs knobs(void (*set)(SimulatedMotorDriver::Knobs&)) {
  SimulatedMotorDriver::Knobs k;
  set(k);
  return k;
}

// silence and configFailure already fail at the strategy message, before a trial is sent, so no
// warning is due. nanCurrents and strategyOnly get past it and fail for want of samples, with
// trial values already sent.
INSTANTIATE_TEST_SUITE_P(
    Faults, AdcFaultTest,
    ::testing::Values(Fault{"silence", knobs([](auto& k) { k.silence = true; }), "No acknowledgement from ", false},
                      Fault{"nanCurrents", knobs([](auto& k) { k.nanCurrents = true; }),
                            "ADC calibration failed: channel A has 0 usable samples", true},
                      Fault{"configFailure", knobs([](auto& k) { k.configFailure = true; }),
                            "Failed to set the desired configuration", false},
                      Fault{"strategyOnly", knobs([](auto& k) { k.silenceAfter = 1; }),
                            "ADC calibration failed: channel A has 0 usable samples", true}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

TEST(AdcCalibrationTaskTest, AnEqualCurrentEverywhereIsNoLine) {
  vaxo::testing::CapturedReports reports;
  SimulatedMotorDriver::Truth flat;
  // Without gain and noise each trial reads the same current; the fit takes the current as x, and
  // points with a single x determine no line.
  flat.gain = 0.0;
  flat.noise = 0.0;
  SimulatedMotorDriver module(0, {}, flat);
  try {
    task(module).call();
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "ADC calibration failed: the fit of channel A gave no finite offset; no offsets were sent");
  }
  EXPECT_TRUE(offsetMessages(module).empty());
}

TEST(AdcCalibrationTaskTest, AStopEndsTheRunWithoutOffsets) {
  vaxo::testing::CapturedReports reports;
  SimulatedMotorDriver module;
  std::stop_source stop;
  AdcCalibrationTask::Options options = quick();
  options.stop = stop.get_token();
  // Declared after stop, so it is joined before the stop source it refers to is destroyed.
  std::jthread stopper([&] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  EXPECT_THROW(task(module, options).call(), InterruptedError);
  EXPECT_TRUE(offsetMessages(module).empty());
}

}  // namespace
}  // namespace vaxo::gui::services::motordriver
