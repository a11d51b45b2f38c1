#pragma once
// The streamed position reference of the encoder calibration: a reference
// angle that moves at a set speed, sent to one module as position commands
// with a fixed d-axis current, one per pass of a loop that pauses 1 ms. A
// motor driver that takes the commanded position as its motor encoder turns
// the rotor to follow it.
//
// Commands are queued on the run's connection without waiting; the stop
// command is an acknowledged exchange and fails when the module does not
// confirm it. Every loop ends at its head when the run's stop token is
// requested, and a pause that the token interrupts fails with
// InterruptedError without sending a stop (the run's restore switches the
// controller off). One thread (the run's); nothing allocated per command.

#include <cstdint>
#include <functional>
#include <stop_token>

#include "core/ipc/network/device_address.hpp"
#include "gui/services/motordriver/acknowledged_exchange.hpp"
#include "gui/tools/config/util/raw_polling_connection.hpp"
#include "protocol/protos/core/root_message.hpp"

namespace vaxo::gui::services::motordriver {

// Nanoseconds of the monotonic clock.
std::int64_t monotonicNanos();

// The clock that a reference moves by and a step is timed with: the
// monotonic one, or in tests one that moves with what a module has done.
using NanoClock = std::function<std::int64_t()>;

class PositionReference {
 public:
  // Seconds since the last advance; the advance's time becomes now.
  double updateDelta();
  void updatePosition() { position += updateDelta() * velocity; }
  void setVelocity(double v);
  void standStill(double at);

  double position = 0.0;  // radians, as of the last advance
  double velocity = 0.0;  // radians per second
  NanoClock clock = monotonicNanos;
  std::int64_t lastUpdateNanos = monotonicNanos();
};

class DurationTimer {
 public:
  static DurationTimer createStarted(double durationSeconds);
  void restart(double seconds);
  double elapsed() const;
  // elapsed / duration within [0, 1].
  double getProgress() const;
  bool isDone() const { return getProgress() >= 1.0; }

  double durationSeconds = 0.0;
  NanoClock clock = monotonicNanos;
  std::int64_t startNanos = monotonicNanos();
};

struct CommanderSettings {
  double calibrationCurrent = 15.0;     // amperes of the d-axis current
  std::int32_t commandLifetimeMs = 250;
  std::stop_token stop{};
  ExchangeOptions exchange{};
  // The motion's clock; the 1 ms pauses between commands stay real.
  NanoClock clock = monotonicNanos;
};

class ReferenceCommander {
 public:
  using RootMessage = protocol::protos::core::RootMessage;

  // The connection and the hook are borrowed for the commander's life.
  ReferenceCommander(tools::config::util::RawPollingConnection& connection, std::function<void()> progressHook,
                     CommanderSettings settings);

  // Fills the commander's root message with the command and returns it.
  // IllegalArgumentError for a position whose revolutions do not fit 64 bits.
  RootMessage& buildCommand(double position, double current);

  void idleAtPosition(double position, double durationSeconds) { idle(position, durationSeconds, false); }
  // The current rises from 0 to calibrationCurrent over the duration.
  void idleAtPositionWithRamp(double position, double durationSeconds) { idle(position, durationSeconds, true); }
  // Moves at velocity (signed) until the reference passes target.
  void moveToPosition(double target, double velocity);
  // Zero currents with a 1 ms lifetime, acknowledged.
  void stopCommanding();

  const PositionReference& getReference() const { return reference_; }

 private:
  void idle(double position, double durationSeconds, bool ramp);
  void stream(double current);

  RootMessage command_;  // every command is written into it
  PositionReference reference_;
  DurationTimer stepTimer_;
  tools::config::util::RawPollingConnection& connection_;
  std::function<void()> progressHook_;
  CommanderSettings settings_;
};

}  // namespace vaxo::gui::services::motordriver
