// The streamed reference: the commands it builds, its loops' timing and
// currents, and its stop, against a module stand-in on 127.0.0.1.
#include "gui/services/motordriver/reference_commander.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "gui/services/motordriver/cancellation.hpp"
#include "simulated_motor_driver.hpp"
#include "util/errors.hpp"

namespace vaxo::gui::services::motordriver {
namespace {

using core::ipc::network::DeviceAddress;
using RootMessage = protocol::protos::core::RootMessage;
using tools::config::util::RawPollingConnection;
using vaxo::testing::SimulatedMotorDriver;
using namespace std::chrono_literals;

DeviceAddress at(const SimulatedMotorDriver& module) {
  return DeviceAddress(vaxo::util::SocketAddress{vaxo::util::IpAddress::v4(0x7F000001), module.port()}, 0);
}

struct Built {
  double position;
  bool revolutions;
  std::int64_t turns;
  float offset;
};

TEST(ReferenceCommanderTest, PositionsOfFiveTurnsOrMoreCarryRevolutions) {
  SimulatedMotorDriver module;
  RawPollingConnection connection(at(module));
  ReferenceCommander commander(connection, nullptr, {15.0, 250, {}, {}});
  const Built cases[] = {
      {40.0, true, 6, 2.3008880615234375f},
      {-31.5, true, -5, static_cast<float>(-0.08407346159219742)},
      {31.0, false, 0, 31.0f},
      {-0.6711986642890533, false, 0, static_cast<float>(-0.6711986642890533)},
      {6.383185307179586, false, 0, static_cast<float>(6.383185307179586)},
  };
  for (const Built& c : cases) {
    SCOPED_TRACE(c.position);
    const RootMessage& m = commander.buildCommand(c.position, 15.0);
    const auto& command = m.getCommand();
    EXPECT_EQ(command.getActuatorCommand().getLegacyPosition(), static_cast<float>(c.position));
    EXPECT_EQ(command.getActuatorCommand().getPosition().hasRevolutions(), c.revolutions);
    EXPECT_EQ(command.getActuatorCommand().getPosition().getRevolutions(), c.turns);
    EXPECT_EQ(command.getActuatorCommand().getPosition().getOffset(), c.offset);
    EXPECT_EQ(command.getMotorDriverCommand().getFocId(), 15.0f);
    EXPECT_EQ(command.getMotorDriverCommand().getFocIq(), 0.0f);
    EXPECT_TRUE(command.getMotorDriverCommand().hasFocIq());
    EXPECT_EQ(command.getLifetimeMs(), 250);
    RootMessage only;
    only.getMutableCommand().copyFrom(command);
    EXPECT_TRUE(m.equals(only)) << "nothing but the command part";
  }
  for (const double wild : {1.0e300, -std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_THROW(commander.buildCommand(wild, 1.0), vaxo::util::IllegalArgumentError) << wild;
  }
}

TEST(ReferenceCommanderTest, TheRampRisesAndTheMoveStopsAtItsTarget) {
  SimulatedMotorDriver module;
  RawPollingConnection connection(at(module));
  connection.start();
  int hooks = 0;
  // The motion's clock moves 1 ms at each reading, so a stall of the thread
  // moves neither the ramp nor the reference.
  std::int64_t now = 0;
  ReferenceCommander commander(connection, [&] { ++hooks; },
                               {2.0, 100, {}, {2, 200}, [&now] { return now += 1'000'000; }});
  commander.idleAtPositionWithRamp(0.5, 0.1);
  // A target behind the reference sends nothing.
  const int afterRamp = hooks;
  commander.moveToPosition(0.0, 1.0);
  EXPECT_EQ(hooks, afterRamp);
  commander.moveToPosition(0.6, 2.0);
  EXPECT_GT(commander.getReference().position, 0.6);
  EXPECT_LT(commander.getReference().position, 0.7);
  commander.idleAtPosition(0.6, 0.05);
  commander.stopCommanding();
  std::this_thread::sleep_for(50ms);
  connection.shutdown();
  std::vector<float> currents;
  RootMessage stop;
  for (const RootMessage& m : module.received()) {
    if (m.getCommand().hasActuatorCommand()) currents.push_back(m.getCommand().getMotorDriverCommand().getFocId());
    if (m.hasCommand() && !m.getCommand().hasActuatorCommand()) stop.copyFrom(m);
  }
  ASSERT_GT(currents.size(), 50U);
  EXPECT_LT(currents.front(), 0.1f);
  EXPECT_GT(currents[static_cast<std::size_t>(afterRamp) - 1], 1.7f);
  for (std::size_t i = 1; i < static_cast<std::size_t>(afterRamp); ++i) EXPECT_GE(currents[i], currents[i - 1]);
  for (std::size_t i = static_cast<std::size_t>(afterRamp); i < currents.size(); ++i) EXPECT_EQ(currents[i], 2.0f);
  EXPECT_EQ(hooks, static_cast<int>(currents.size()));
  EXPECT_EQ(stop.getCommand().getMotorDriverCommand().getFocId(), 0.0f);
  EXPECT_EQ(stop.getCommand().getMotorDriverCommand().getFocIq(), 0.0f);
  EXPECT_EQ(stop.getCommand().getLifetimeMs(), 1);
}

TEST(ReferenceCommanderTest, AnUnansweredStopFailsAndAStopRequestEndsTheLoops) {
  SimulatedMotorDriver::Knobs silent;
  silent.silence = true;
  SimulatedMotorDriver module(0, silent);
  RawPollingConnection connection(at(module));
  connection.start();
  std::stop_source stop;
  ReferenceCommander commander(connection, nullptr, {1.0, 100, stop.get_token(), {2, 100}});
  EXPECT_THROW(commander.stopCommanding(), vaxo::util::IoError);
  std::jthread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
  const auto idleBefore = module.receivedCount();
  try {
    commander.idleAtPosition(0.0, 10.0);
  } catch (const InterruptedError&) {
    // A stop inside the pause fails the step; one at the loop's head ends it.
  }
  // Counted, not timed: a loop that missed the stop would stream for its
  // whole 10 s, a command at least 1 ms apart, some 10,000 of them; stopped
  // after 50 ms it sends about 50, fewer on a loaded machine.
  EXPECT_LT(module.receivedCount() - idleBefore, 2000U);
  const auto before = module.receivedCount();
  commander.moveToPosition(5.0, 1.0);  // the stop stays requested
  EXPECT_EQ(module.receivedCount(), before);
  connection.shutdown();
}

}  // namespace
}  // namespace vaxo::gui::services::motordriver
