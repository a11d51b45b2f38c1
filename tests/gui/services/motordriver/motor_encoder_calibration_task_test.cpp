// The encoder offset calibration: the reduction of samples against a numpy
// reference, and whole runs, scaled to about two seconds, against a
// simulated motor driver on 127.0.0.1.
#include "gui/services/motordriver/motor_encoder_calibration_task.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

#include "captured_reports.hpp"
#include "gui/services/motordriver/cancellation.hpp"
#include "sanitized.hpp"
#include "simulated_motor_driver.hpp"
#include "subprocess.hpp"
#include "util/errors.hpp"

namespace vaxo::gui::services::motordriver {
namespace {

using core::ipc::network::DeviceAddress;
using Task = MotorEncoderCalibrationTask;
using EncoderPort = Task::EncoderPort;
using Type = Task::EncoderCalibrationType;
using RootMessage = protocol::protos::core::RootMessage;
using vaxo::testing::SimulatedMotorDriver;
using namespace std::chrono_literals;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

DeviceAddress at(const SimulatedMotorDriver& module) {
  return DeviceAddress(vaxo::util::SocketAddress{vaxo::util::IpAddress::v4(0x7F000001), module.port()}, 0);
}

// A feedback with the given output and motor positions and velocity.
void feed(MotorCalibrationSamples& store, double position, double motor, double velocity) {
  core::messages::nano::NanoInfo view;
  auto& actuator = view.getRootMessage().getMutableFeedback().getMutableActuatorFeedback();
  // A NaN leaves the field out of the feedback; other values are narrowed to float. The numpy
  // reference works from the recorded columns, so both sides see the same narrowing.
  if (!std::isnan(position)) actuator.getMutablePosition().setOffset(static_cast<float>(position));
  if (!std::isnan(motor)) actuator.getMutableMotorPosition().setOffset(static_cast<float>(motor));
  actuator.setVelocity(static_cast<float>(velocity));
  store.addMeasurement(view);
}

// turns is an angle in radians added to each output position, not a count; nanAt withholds the
// motor position of that sample in both sweeps.
std::shared_ptr<MotorCalibrationSamples> sweeps(double turns, int perSweep, int nanAt = -1) {
  auto store = std::make_shared<MotorCalibrationSamples>(2 * perSweep);
  store->minimumSpeed = 0.1;
  store->polePairs = 11;
  for (int sweep = 0; sweep < 2; ++sweep) {
    sweep == 0 ? store->startForwardSamples() : store->startBackwardSamples();
    for (int i = 0; i < perSweep; ++i) {
      // Each sweep covers a full turn and 0.1 rad more. With 3000 samples a step is about 0.0021
      // rad against a bucket width of 0.0245, so each bucket gets about eleven per sweep.
      const double s = (kTwoPi + 0.1) * i / (perSweep - 1);
      const double rotor = sweep == 0 ? s : kTwoPi - s;
      // An offset of 0.3, a ripple that repeats eleven times per turn like the pole pairs, and a
      // small disturbance from a sine of i, which unlike random noise is the same in each run.
      const double out = rotor + 0.3 + 0.01 * std::sin(11 * rotor) + 0.0007 * std::sin(3.7 * i) + turns;
      feed(*store, out, i == nanAt ? kNaN : rotor, sweep == 0 ? 1.0 : -1.0);
    }
    sweep == 0 ? store->stopForwardSamples() : store->stopBackwardSamples();
  }
  return store;
}

// The three tables as numpy computes them from the recorded columns.
std::vector<std::vector<float>> numpyTables(const MotorCalibrationSamples& store) {
  const auto columns = store.snapshot();
  char path[] = "/tmp/vaxo-encoder-XXXXXX";
  const int fd = ::mkstemp(path);
  ::close(fd);
  {
    // The block closes the file before Python reads it. A NaN is written as nan, which loadtxt
    // accepts, and the script drops that pair.
    std::ofstream file(path);
    file.precision(17);
    for (std::size_t i = 0; i < columns.position.size(); ++i) {
      file << columns.position[i] << ' ' << columns.motorPosition[i] << '\n';
    }
  }
  // The script takes the whole turns of the mean position off, then shares each difference between
  // the two nearest buckets: x = 10.25 gives 0.75 of its weight to bucket 10 and 0.25 to bucket
  // 11, and 255.5 wraps to share with bucket 0. Where one sweep left a bucket empty the other's
  // value stands, otherwise the two are averaged.
  const auto r = vaxo::testing::runProcess(
      {"/usr/bin/python3", "-c", R"(
import sys, math, numpy as np
TWO_PI, PI = 6.283185307179586, 3.141592653589793
d = np.loadtxt(sys.argv[1], ndmin=2)
pos, mot = d[:, 0], d[:, 1]
fs, fc, bs, bc = (int(v) for v in sys.argv[2:6])
mean = math.fsum([]) + sum(pos.tolist()) / len(pos)
r = math.fmod(mean, TWO_PI)
r = r - TWO_PI if r > PI else (r + TWO_PI if r < -PI else r)
turns = mean - r
def sweep(s, c):
    a, m = pos[s:s + c] - turns, mot[s:s + c]
    keep = np.isfinite(a) & np.isfinite(m)
    a, m = a[keep], m[keep]
    rr = np.array([math.fmod(x, TWO_PI) for x in a])
    rr = np.where(rr < 0, rr + TWO_PI, rr)
    x = rr / TWO_PI * 256
    x = np.where(x < 256, x, 0.0)
    lo = np.floor(x); f = x - lo; hi = np.ceil(x) % 256
    diff = a - m
    S = np.zeros(256); W = np.zeros(256)
    np.add.at(S, lo.astype(int), (1 - f) * diff); np.add.at(W, lo.astype(int), 1 - f)
    np.add.at(S, hi.astype(int), f * diff); np.add.at(W, hi.astype(int), f)
    return np.where(W > 0, S / np.where(W > 0, W, 1), 0.0).astype(np.float32), W <= 0
fw, fe = sweep(fs, fc)
bw, be = sweep(bs, bc)
both = ((fw.astype(np.float64) + bw.astype(np.float64)) / 2).astype(np.float32)
both = np.where(fe, bw, np.where(be, fw, both))
for t in (fw, bw, both):
    print(' '.join(repr(float(v)) for v in t))
)",
       path, std::to_string(store.forwardStart), std::to_string(store.forwardCount), std::to_string(store.backwardStart),
       std::to_string(store.backwardCount)});
  ::unlink(path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::vector<float>> tables;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream values(line);
    std::vector<float>& t = tables.emplace_back();
    for (double v; values >> v;) t.push_back(static_cast<float>(v));
  }
  return tables;
}

bool withinOneUlp(float a, float b) {
  // nextafter gives the float next to a in the direction of b, so this holds for equal or adjacent
  // values; a NaN on either side fails both tests.
  return a == b || std::nextafter(a, b) == b;
}

TEST(MotorEncoderCalibrationTaskTest, TheTablesAreNumpysWithinOneUlp) {
  // Added whole turns must come off again before the buckets are formed; the third case does the
  // same with a negative mean.
  for (const double turns : {0.0, 3 * kTwoPi, -2 * kTwoPi}) {
    SCOPED_TRACE(turns);
    auto store = sweeps(turns, 3000, 17);
    const auto result = Task::computeResult(store, Type::OffsetTable256);
    const auto reference = numpyTables(*store);
    ASSERT_EQ(reference.size(), 3U);
    const CalibrationTable* tables[] = {&result->forwardTable, &result->backwardTable, &result->table};
    for (int t = 0; t < 3; ++t) {
      ASSERT_EQ(reference[static_cast<std::size_t>(t)].size(), 256U);
      for (std::size_t b = 0; b < 256; ++b) {
        EXPECT_TRUE(withinOneUlp(tables[t]->getOffsets()[b], reference[static_cast<std::size_t>(t)][b]))
            << t << " " << b << " " << tables[t]->getOffsets()[b] << " " << reference[static_cast<std::size_t>(t)][b];
      }
    }
    EXPECT_EQ(result->numEmptyBuckets, 0);
    EXPECT_EQ(result->samples->getNumSamples(), 5998);  // one NaN per sweep
    // The average offset still contains the added turns, although they were taken off the
    // positions for the tables.
    EXPECT_NEAR(result->averageOffset, 0.3 + turns, 1e-3);
    EXPECT_EQ(result->table.calibrationType, Type::OffsetTable256);
    // computeResult is told the type but no port, so the table's port stays Unknown.
    EXPECT_EQ(result->table.encoderPort, EncoderPort::Unknown);
  }
}

TEST(MotorEncoderCalibrationTaskTest, ABucketOneSweepMissedTakesTheOthersAndOneBothMissedFails) {
  // Forward samples skip the first buckets; backward ones cover them.
  auto store = std::make_shared<MotorCalibrationSamples>(100);
  store->polePairs = 11;
  store->startForwardSamples();
  // Forward positions run from 0.5 to 5.5 with a difference of 0.25, backward ones from 0.001 to
  // 6.281 with 0.75. The mean, about 3.07, is just below pi, so no whole turn is taken off.
  for (int i = 0; i < 2000; ++i) feed(*store, 0.5 + 5.0 * i / 1999, 0.5 + 5.0 * i / 1999 - 0.25, 1.0);
  store->stopForwardSamples();
  store->startBackwardSamples();
  for (int i = 0; i < 2000; ++i) feed(*store, 0.001 + 6.28 * i / 1999, 0.001 + 6.28 * i / 1999 - 0.75, -1.0);
  store->stopBackwardSamples();
  const auto result = Task::computeResult(store, Type::Disabled);
  // A bucket counts here even if just one sweep missed it.
  EXPECT_GT(result->numEmptyBuckets, 0);
  // Bucket 5 lies at 0.12 rad, which only the backward sweep reached, so it holds 0.75; bucket
  // 100, at 2.45 rad, holds the mean of 0.25 and 0.75.
  EXPECT_NEAR(result->table.getOffsets()[5], 0.75f, 1e-5f);
  EXPECT_NEAR(result->table.getOffsets()[100], 0.5f, 1e-5f);

  auto holes = std::make_shared<MotorCalibrationSamples>(100);
  holes->polePairs = 11;
  holes->startForwardSamples();
  // These samples stay between 1.0 and 1.5 rad, about buckets 40 to 62, and there is no backward
  // sweep, so bucket 0 is the first without any value.
  for (int i = 0; i < 500; ++i) feed(*holes, 1.0 + 0.5 * i / 499, 1.0, 1.0);
  holes->stopForwardSamples();
  try {
    Task::computeResult(holes, Type::Disabled);
    ADD_FAILURE() << "no failure";
  } catch (const vaxo::util::IllegalStateError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("Encoder calibration failed: no sample in either sweep for buckets 0, 1, 2"))
        << error.what();
  }
}

TEST(MotorEncoderCalibrationTaskTest, AnAngleAHairBelowZeroLandsInBucketZero) {
  CalibrationSamples pairs;
  // Adding a full turn to -1.0e-17 rounds to exactly 2 pi, which would be bucket 256, one past the
  // end; it has to wrap to 0. The entry is the raw difference, not one taken from the wrapped
  // angle.
  pairs.add(-1.0e-17, 0.0);
  const CalibrationTable table = CalibrationTable::computeFromSamples(Type::Disabled, pairs, 0, 5);
  EXPECT_EQ(table.getOffsets()[0], static_cast<float>(-1.0e-17));
  EXPECT_EQ(table.getEmptyBucketCount(), 255);
  CalibrationSamples half;
  // Position 255.5 lies halfway between the last bucket and the first, so it puts weight in both
  // and leaves 254 empty.
  half.add(255.5 * kTwoPi / 256, 0.0);
  const CalibrationTable split = CalibrationTable::computeFromSamples(Type::Disabled, half, 0, 1);
  EXPECT_FALSE(split.isEmptyBucket(255));
  EXPECT_FALSE(split.isEmptyBucket(0));
  EXPECT_EQ(split.getEmptyBucketCount(), 254);
}

TEST(MotorEncoderCalibrationTaskTest, NoFiniteSampleIsTheWrongOffset) {
  auto store = std::make_shared<MotorCalibrationSamples>(0);
  try {
    Task::computeResult(store, Type::Disabled);
    ADD_FAILURE() << "no failure";
  } catch (const vaxo::util::IllegalStateError& error) {
    EXPECT_STREQ(error.what(), "Applied wrong offset. Mean: NaN, Offset: NaN, New mean: NaN");
  }
  const auto& empty = Task::Result::EMPTY();
  // Each call has to hand out the same object, because a stopped run is recognised by comparing
  // pointers with it.
  EXPECT_EQ(empty, Task::Result::EMPTY());
  EXPECT_TRUE(empty->toString().starts_with("MotorEncoderCalibrationTask.Result(rawSamples=null, samples="));
  EXPECT_TRUE(empty->toString().ends_with(", averageOffset=0.0, rotationLimitedOffset=0.0, signedRotationLimitedOffset=0.0, "
                                          "poleLimitedOffset=0.0, signedPoleLimitedOffset=0.0, numEmptyBuckets=0)"));
}

TEST(MotorEncoderCalibrationTaskTest, TheDerivedQuantitiesOfTheCommandsValues) {
  SimulatedMotorDriver module;
  const Task task(ProgressLogger::getDefault(), at(module), EncoderPort::A1, Task::CalibrationAction::Calibrate, 250, 500.0,
                  15.0, 2.0, 11);
  // One electrical period is 2 pi / 11 = 0.571 rad, covered in 2 s, which gives 0.286 rad/s; the
  // minimum speed is a quarter of that. A turn takes 22 s, or 11000 samples at 500 per second, so
  // two sweeps need 22000 and the capacity is 100 above.
  const Task::Derived d = task.derive();
  EXPECT_DOUBLE_EQ(d.electricalPeriod, 0.5711986642890533);
  EXPECT_DOUBLE_EQ(d.sweepSpeed, 0.28559933214452665);
  EXPECT_EQ(d.sampleCapacity, 22100);
  EXPECT_DOUBLE_EQ(d.minimumSpeed, 0.07139983303613166);
  EXPECT_NEAR(d.estimatedDuration, 53.40056349920868, 1e-9);
  struct Refused {
    std::int32_t polePairs;
    double seconds;
    double rate;
  };
  for (const Refused r : {Refused{0, 2.0, 500.0}, Refused{-3, 2.0, 500.0}, Refused{11, kNaN, 500.0},
                          Refused{11, 0.0, 500.0}, Refused{11, std::numeric_limits<double>::infinity(), 500.0},
                          Refused{11, 2.0, kNaN}, Refused{11, 2.0, 0.0}}) {
    const Task bad(ProgressLogger::getDefault(), at(module), EncoderPort::A1, Task::CalibrationAction::Calibrate, 250,
                   r.rate, 15.0, r.seconds, r.polePairs);
    EXPECT_THROW(bad.derive(), vaxo::util::IllegalArgumentError);
  }
}

// A run of about two seconds.
Task::Options quick(std::stop_token stop = {}) {
  Task::Options options;
  options.stop = std::move(stop);
  options.exchange = {5, 500};
  options.connection.socket.bindAddress = vaxo::util::IpAddress::v4(0x7F000001);
  options.rampSeconds = 0.1;
  options.settleSeconds = 0.1;
  options.tableStallTimeout = 1000ms;
  return options;
}

// A sweep at 8 rad/s; slower where a sanitizer slows the host, whose
// stalls would otherwise jump the reference over whole buckets.
constexpr double kSecondsPerElectricalRevolution = vaxo::testing::kSanitized ? 0.3 : 0.07;

// Eleven electrical revolutions make one turn, so a sweep takes 0.77 s at 0.07 s each and 3.3 s
// with a sanitizer.
Task quickTask(const SimulatedMotorDriver& module, Task::CalibrationAction action, Task::Options options = quick(),
               EncoderPort port = EncoderPort::A1) {
  return Task(ProgressLogger::getDefault(), at(module), port, action, 250, 2000.0, 15.0, kSecondsPerElectricalRevolution,
              11, std::move(options));
}

// A module that runs in lockstep with the task, so that no stall of a
// loaded machine can carry the rotor past a bucket unsampled: the
// reference moves by the clock of the position commands the module has
// received, secondsPerCommand each, the rotor follows at most 1.5 such
// steps per command, and every command's reply brings a sample. A sweep
// then takes about 2 mrad of motion per command at 0.25 ms, eight commands
// per bucket, however slowly the commands come.
constexpr double kSweepSpeed = kTwoPi / 11 / 0.07;

SimulatedMotorDriver::Knobs lockstep(double secondsPerCommand, SimulatedMotorDriver::Knobs knobs = {}) {
  knobs.secondsPerCommand = secondsPerCommand;
  // At 0.0005 s per command the reference moves 4.1 mrad and the rotor may move up to 6.1 mrad,
  // enough to catch up after a lag and still well below a bucket's 24.5 mrad.
  knobs.maxRotorStep = 1.5 * kSweepSpeed * secondsPerCommand;
  return knobs;
}

// A run on the module's lockstep clock; its limits are only there to end a broken run.
Task lockstepTask(SimulatedMotorDriver& module, Task::CalibrationAction action) {
  Task::Options options = quick();
  options.exchange = {5, 4000};
  options.tableStallTimeout = 30s;
  // Rounded and not truncated, so a product a hair below 500000 for 0.0005 s does not lose a
  // nanosecond per command.
  const auto nanosPerCommand = static_cast<std::int64_t>(std::lround(module.knobs().secondsPerCommand * 1e9));
  // The clock holds a reference to the module, which therefore has to outlive the task. It stands
  // still while no command arrives, so a slow host stretches the run without making the reference
  // jump.
  options.clock = [&module, nanosPerCommand] {
    return static_cast<std::int64_t>(module.commandsReceived()) * nanosPerCommand;
  };
  // 0.07 has to match the figure in kSweepSpeed, from which the rotor's step limit is derived. No
  // longer value is needed under a sanitizer, since the pace follows the commands.
  return Task(ProgressLogger::getDefault(), at(module), EncoderPort::A1, action, 250, 2000.0, 15.0, 0.07, 11,
              std::move(options));
}

// The kinds of the messages a module received, repeats folded. The
// feedback polls of the sweeps are left out: a poll already on its way when
// the sweep cancels its poll task may land after the stop command.
std::vector<std::string> kinds(const SimulatedMotorDriver& module) {
  std::vector<std::string> out;
  for (const RootMessage& m : module.received()) {
    std::string kind;
    const auto& md = m.getSettings().getMotorDriver();
    // The order of the tests matters: the clearing request has both settings and remote services
    // and has to be named as settings, so that table is left for messages with remote services
    // alone.
    if (m.getRequestHardwareInfo()) {
      kind = "info";
    } else if (m.hasSettings()) {
      // The four numbers are strategy, controller mode, output encoder and motor encoder.
      kind = "settings " + std::to_string(m.getSettings().getActuator().getStrategy()) + "/" +
             std::to_string(md.getController().getMode()) + "/" + std::to_string(md.getEncoders().getOutputEncoderSelection()) +
             "/" + std::to_string(md.getEncoders().getMotorEncoderSelection()) + (m.hasRemoteServices() ? " clear" : "");
    } else if (m.getCommand().hasActuatorCommand()) {
      kind = "stream";
    } else if (m.hasCommand()) {
      kind = "stop";
    } else if (m.hasRemoteServices()) {
      kind = "table";
    } else if (m.getRequestFeedback()) {
      // Skipped before the folding step, so a poll between two position commands does not split
      // the stream into two entries.
      continue;
    }
    if (out.empty() || out.back() != kind) out.push_back(kind);
  }
  return out;
}

TEST(MotorEncoderCalibrationTaskTest, ACalibrationWritesTheOffsetAndRippleAndRestores) {
  vaxo::testing::CapturedReports reports;
  SimulatedMotorDriver module(0, lockstep(0.0005));
  const auto started = std::chrono::steady_clock::now();
  const auto result = lockstepTask(module, Task::CalibrationAction::Calibrate).call();
  // About 5 s here: 9000 commands, 1 ms apart.
  EXPECT_LT(std::chrono::steady_clock::now() - started, vaxo::testing::kSanitized ? 120s : 60s);
  ASSERT_NE(result, Task::Result::EMPTY());
  // The module is switched off (0/0) before the encoder selection goes from the run's 1/6 back to
  // its own 3/1, and the table is sent between the stop and that switch.
  EXPECT_EQ(kinds(module), (std::vector<std::string>{"info", "settings 0/0/1/6", "settings 6/2/1/6 clear", "stream", "stop",
                                                     "table", "settings 0/0/1/6", "settings 6/2/3/1"}));
  const std::vector<float> written = module.table(10);
  ASSERT_EQ(written, result->table.getOffsets());
  const double offset = module.truth().encoderOffset;
  // The entries hold the offset and its ripple up to whole turns: the mean
  // output position lies above half a turn, so the whole turn it takes off
  // the output positions stays in the differences.
  for (int b = 0; b < 256; ++b) {
    // A table index stands for an output angle, while the ripple follows the rotor, so the offset
    // is taken off first.
    const double rotor = b * kTwoPi / 256 - offset;
    const double error = written[static_cast<std::size_t>(b)] - (offset + 0.01 * std::sin(11 * rotor));
    // remainder takes off the nearest whole turn, so an entry that is 2 pi away from the truth
    // counts as equal.
    EXPECT_NEAR(std::remainder(error, kTwoPi), 0.0, 0.004) << b;
  }
  EXPECT_NEAR(result->averageOffset, offset, 0.002);
  EXPECT_EQ(reports.out(),
            "Setting initial configuration...\nRamping up commands 0.1s... \nRotating to starting point... \n"
            "Rotating forward... \nSettling 0.1s... \nRotating to starting point... \nRotating backwards... \n"
            "Computing results...\nSending calibration to device...\nTurning off controller...\n"
            "Reverting configuration changes...\nDone.\n");
  const RootMessage state = module.settingsSnapshot();
  EXPECT_EQ(state.getSettings().getMotorDriver().getEncoders().getMotorEncoderSelection(), 1);
  EXPECT_EQ(state.getSettings().getMotorDriver().getEncoders().getOutputEncoderSelection(), 3);
}

// Feedback and table replies may be lost on the way; the acknowledged
// exchanges send once and wait, so their replies are kept here. In
// lockstep at 0.25 ms a bucket gets about eight samples per sweep, of which
// a fifth is lost.
TEST(MotorEncoderCalibrationTaskTest, ARunThroughLostStreamedRepliesStillCompletes) {
  vaxo::testing::CapturedReports reports;
  SimulatedMotorDriver::Knobs lossy;
  lossy.dropPercent = 20;
  lossy.dropStreamedOnly = true;
  SimulatedMotorDriver module(0, lockstep(0.00025, lossy));
  const auto result = lockstepTask(module, Task::CalibrationAction::Calibrate).call();
  ASSERT_NE(result, Task::Result::EMPTY());
  // A table sector whose reply is lost is sent again until one arrives, so the module must still
  // end up with the exact table.
  EXPECT_EQ(module.table(10), result->table.getOffsets());
  EXPECT_NEAR(result->averageOffset, module.truth().encoderOffset, 0.01);
}

TEST(MotorEncoderCalibrationTaskTest, AVerifyRunClearsAndWritesNothing) {
  vaxo::testing::CapturedReports reports;
  SimulatedMotorDriver module(0, lockstep(0.0005));
  module.setOutputEncoder(1);  // the calibrated port: restored as disabled
  const auto result = lockstepTask(module, Task::CalibrationAction::Verify).call();
  ASSERT_NE(result, Task::Result::EMPTY());
  // Compared with a calibration, the second settings message clears nothing and no table follows.
  EXPECT_EQ(kinds(module), (std::vector<std::string>{"info", "settings 0/0/1/6", "settings 6/2/1/6", "stream", "stop",
                                                     "settings 0/0/1/6", "settings 6/2/0/1"}));
  EXPECT_EQ(reports.out().find("Sending calibration"), std::string::npos);
}

TEST(MotorEncoderCalibrationTaskTest, AnUnconfirmedConfigurationStreamsNothing) {
  vaxo::testing::CapturedReports reports;
  SimulatedMotorDriver::Knobs knobs;
  knobs.silenceAfter = 1;
  SimulatedMotorDriver module(0, knobs);
  Task::Options options = quick();
  options.exchange = {2, 100};
  EXPECT_THROW(quickTask(module, Task::CalibrationAction::Calibrate, options).call(), vaxo::util::IoError);
  // No command of either kind, so the motor was neither driven nor stopped.
  for (const RootMessage& m : module.received()) EXPECT_FALSE(m.hasCommand()) << m.toString();
  EXPECT_NE(reports.err().find("may be left in its calibration configuration"), std::string::npos) << reports.err();
}

TEST(MotorEncoderCalibrationTaskTest, AStopMidSweepRestoresAndWritesNoTable) {
  vaxo::testing::CapturedReports reports;
  SimulatedMotorDriver module;
  std::stop_source stop;
  std::jthread stopper([&] {
    // Past the 0.1 s ramp and well short of the 1.5 s that the two sweeps take together.
    std::this_thread::sleep_for(500ms);
    stop.request_stop();
  });
  std::shared_ptr<Task::Result> result;
  // The run may return the empty result or throw InterruptedError; both count as stopped and are
  // brought to one value.
  try {
    result = quickTask(module, Task::CalibrationAction::Calibrate, quick(stop.get_token())).call();
  } catch (const InterruptedError&) {
    result = Task::Result::EMPTY();
  }
  EXPECT_EQ(result, Task::Result::EMPTY());
  const auto k = kinds(module);
  EXPECT_EQ(std::count(k.begin(), k.end(), "table"), 0);
  ASSERT_GE(k.size(), 2U);
  // After a stop too, the controller is switched off before the original encoder selection comes
  // back.
  EXPECT_EQ(k[k.size() - 2], "settings 0/0/1/6");
  EXPECT_EQ(k.back(), "settings 6/2/3/1");
  EXPECT_TRUE(reports.out().ends_with("Turning off controller...\nReverting configuration changes...\nDone.\n"));
}

TEST(MotorEncoderCalibrationTaskTest, PortsWithoutAConfigurationAreRefusedBeforeAnyChange) {
  SimulatedMotorDriver module;
  for (const EncoderPort port : {EncoderPort::Halls, EncoderPort::PositionCommand, EncoderPort::Unknown}) {
    try {
      quickTask(module, Task::CalibrationAction::Calibrate, quick(), port).call();
      ADD_FAILURE() << "no failure";
    } catch (const vaxo::util::IllegalArgumentError& error) {
      EXPECT_STREQ(error.what(), "Motor encoder must be one of: [a1,a2,b1,b2]");
    }
  }
  // Not even the info request: an exchange is answered before it returns,
  // so one that went out would be counted here.
  EXPECT_EQ(module.receivedCount(), 0U);
}

}  // namespace
}  // namespace vaxo::gui::services::motordriver
