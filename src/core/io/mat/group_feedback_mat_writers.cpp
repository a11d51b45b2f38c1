/*
 * Turns the feedback of each module into doubles, one variable per table entry. A constexpr table
 * pairs a variable's name with a lambda that reads its value; the constructors walk a table to
 * create one matrix writer per entry, and addValues walks the same entries again for each module,
 * so the two orders must agree. GroupFeedbackMatWriter gathers entries from several tables and
 * adds user state once per group, while ColumnSetMatWriter works from a single table. The base
 * class has already created "time" when these constructors run; per event it calls addValues for
 * the modules first and for the local state last.
 */
#include "core/io/mat/group_feedback_mat_writers.hpp"

#include <cmath>
#include <limits>

#include "core/messages/model_enums.hpp"

namespace vaxo::core::io::mat {

namespace {

using messages::simple::SimpleFeedback;
using messages::simple::SimpleLedFeedback;
namespace enums = messages::enums;

// Stands for "no known value", so that a gap can't be mistaken for a real 0. NaN compares unequal
// even to itself, so whoever reads the file has to test for it with an isnan function, not with
// ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// 1500000 becomes 1.5. The start time is not subtracted here, so the columns made with this are on
// the clock of their source, unlike the variable "time", which counts from the start. A count of
// microseconds converts to double exactly up to 2^53, about 9.0e15; the scaling then rounds.
double seconds(std::int64_t micros) { return static_cast<double>(micros) * 1e-6; }

// The state helpers from here on spell out the number of each enumerator instead of casting it.
// The numbers are part of the file's format, and this way reordering or renumbering an enum leaves
// them as they are. A state without a case of its own becomes NaN, so it doesn't read as
// NotTriggered.
double stopState(enums::MStopState s) {
  switch (s) {
    case enums::MStopState::Triggered: return 1.0;
    case enums::MStopState::NotTriggered: return 0.0;
    default: return kNaN;
  }
}

// The sign carries the meaning: negative is unlocked, 0 is locked by the sender itself and
// positive is locked by someone else. A plain test for nonzero would therefore lump Unlocked
// together with LockedByOther.
double commandLock(enums::CommandLockState s) {
  switch (s) {
    case enums::CommandLockState::Unlocked: return -1.0;
    case enums::CommandLockState::LockedByOther: return 1.0;
    case enums::CommandLockState::LockedBySender: return 0.0;
    default: return kNaN;
  }
}

// 0 is the normal case, so a nonzero number tells of a raised temperature state. NaN also passes a
// "not equal to 0" test, so an unknown state has to be sorted out first.
double temperature(enums::TemperatureState s) {
  switch (s) {
    case enums::TemperatureState::Normal: return 0.0;
    case enums::TemperatureState::Critical: return 1.0;
    case enums::TemperatureState::ExceedMaxMotor: return 2.0;
    case enums::TemperatureState::ExceedMaxBoard: return 3.0;
    default: return kNaN;
  }
}

// Ordered along the axis of the limit: the sign gives the side, the magnitude 1 means at the limit
// and 2 beyond it. Uninitialized is 10, outside the range -2 to 2, so that it can't pass for a
// position relative to the limits; a test such as "greater than 0" still catches it and needs an
// upper bound of 2.
double safetyLimit(enums::SafetyLimitState s) {
  switch (s) {
    case enums::SafetyLimitState::Below: return -2.0;
    case enums::SafetyLimitState::AtLower: return -1.0;
    case enums::SafetyLimitState::Inside: return 0.0;
    case enums::SafetyLimitState::AtUpper: return 1.0;
    case enums::SafetyLimitState::Above: return 2.0;
    case enums::SafetyLimitState::Uninitialized: return 10.0;
    default: return kNaN;
  }
}

// Used by the debug table alone. 0 is normal, 1 to 3 name which quantity is uncalibrated (current,
// position, effort) and 4 is a safety fault; the numbers are labels, not a scale of severity.
double drivetrain(enums::DrivetrainState s) {
  switch (s) {
    case enums::DrivetrainState::Normal: return 0.0;
    case enums::DrivetrainState::UncalibratedCurrent: return 1.0;
    case enums::DrivetrainState::UncalibratedPosition: return 2.0;
    case enums::DrivetrainState::UncalibratedEffort: return 3.0;
    case enums::DrivetrainState::SafetyFault: return 4.0;
    default: return kNaN;
  }
}

// Normal is 0 and the limited states are 1 to 5, so a larger number does not mean better quality.
// The cases stand in a different order from their numbers, which has no effect on the result.
double arQuality(enums::ArQuality q) {
  switch (q) {
    case enums::ArQuality::LimitedUnknown: return 1.0;
    case enums::ArQuality::LimitedInitializing: return 2.0;
    case enums::ArQuality::LimitedRelocalizing: return 3.0;
    case enums::ArQuality::LimitedExcessiveMotion: return 4.0;
    case enums::ArQuality::LimitedInsufficientFeatures: return 5.0;
    case enums::ArQuality::Normal: return 0.0;
    default: return kNaN;
  }
}

// Scales a channel from 0..255 to 0..1: 255 gives 1.0 and 51 gives 0.2. The divisor must stay a
// double, as an integer division would turn everything below 255 into 0. A disabled LED gives NaN,
// which keeps it apart from an enabled one showing black (0, 0, 0). The caller has read the
// channel before this check is made.
double ledChannel(const SimpleLedFeedback& led, std::int32_t channel) {
  return led.isEnabled() ? channel / 255.0 : kNaN;
}

// Needs two conditions: an enabled LED may still carry no alpha, and then only this column is NaN
// while red, green and blue hold numbers. The && binds before the ?:, and getAlpha is reached just
// when both conditions hold. An alpha of 128 gives about 0.502.
double ledAlpha(const SimpleLedFeedback& led) { return led.isEnabled() && led.hasAlpha() ? led.getAlpha() / 255.0 : kNaN; }

// The variables that both the simple and the full form contain. The order of entries is the order
// of the variables in the file, right after "time", so inserting one moves those behind it. The
// lambdas capture nothing, which lets the table be constexpr; its static lifetime matters too,
// because writers keep pointers to the entries. A new variable needs no more than a new entry, as
// the counts come from std::size.
constexpr FeedbackColumn kSimple[] = {
    {"positionCmd", [](const SimpleFeedback& f) { return f.getActuator().getPositionCommand(); }},
    {"velocityCmd", [](const SimpleFeedback& f) { return f.getActuator().getVelocityCommand(); }},
    {"effortCmd", [](const SimpleFeedback& f) { return f.getActuator().getEffortCommand(); }},
    {"position", [](const SimpleFeedback& f) { return f.getActuator().getPosition(); }},
    {"velocity", [](const SimpleFeedback& f) { return f.getActuator().getVelocity(); }},
    {"effort", [](const SimpleFeedback& f) { return f.getActuator().getEffort(); }},
    {"accelX", [](const SimpleFeedback& f) { return f.getActuator().getAccelerometerX(); }},
    {"accelY", [](const SimpleFeedback& f) { return f.getActuator().getAccelerometerY(); }},
    {"accelZ", [](const SimpleFeedback& f) { return f.getActuator().getAccelerometerZ(); }},
    {"gyroX", [](const SimpleFeedback& f) { return f.getActuator().getGyroX(); }},
    {"gyroY", [](const SimpleFeedback& f) { return f.getActuator().getGyroY(); }},
    {"gyroZ", [](const SimpleFeedback& f) { return f.getActuator().getGyroZ(); }},
    {"motorCurrent", [](const SimpleFeedback& f) { return f.getActuator().getMotorCurrent(); }},
    {"windingCurrent", [](const SimpleFeedback& f) { return f.getActuator().getWindingCurrent(); }},
    {"ambientTemperature", [](const SimpleFeedback& f) { return f.getActuator().getAmbientTemperature(); }},
    {"windingTemperature", [](const SimpleFeedback& f) { return f.getActuator().getWindingTemperature(); }},
    {"voltage", [](const SimpleFeedback& f) { return f.getActuator().getVoltage(); }},
};

// The Full per-module variables before the user state.
constexpr FeedbackColumn kFullBeforeState[] = {
    {"pcRxTime", [](const SimpleFeedback& f) { return seconds(f.getReceiveTime()); }},
    {"pcTxTime", [](const SimpleFeedback& f) { return seconds(f.getTransmitTime()); }},
    {"hwRxTime", [](const SimpleFeedback& f) { return seconds(f.getHardwareReceiveTime()); }},
    {"hwTxTime", [](const SimpleFeedback& f) { return seconds(f.getHardwareTransmitTime()); }},
    {"sequence", [](const SimpleFeedback& f) { return static_cast<double>(f.getSequenceNumber()); }},
    {"rxSequence", [](const SimpleFeedback& f) { return static_cast<double>(f.getReceiveSequenceNumber()); }},
    {"pwmCmd", [](const SimpleFeedback& f) { return f.getActuator().getPwmCommand(); }},
    {"innerEffortCmd", [](const SimpleFeedback& f) { return f.getActuator().getInnerEffortCommand(); }},
    {"deflection", [](const SimpleFeedback& f) { return f.getActuator().getDeflection(); }},
    {"motorPosition", [](const SimpleFeedback& f) { return f.getActuator().getMotorPosition(); }},
    {"motorVelocity", [](const SimpleFeedback& f) { return f.getActuator().getMotorVelocity(); }},
    {"deflectionVelocity", [](const SimpleFeedback& f) { return f.getActuator().getDeflectionVelocity(); }},
    {"orientationW", [](const SimpleFeedback& f) { return f.getActuator().getOrientationW(); }},
    {"orientationX", [](const SimpleFeedback& f) { return f.getActuator().getOrientationX(); }},
    {"orientationY", [](const SimpleFeedback& f) { return f.getActuator().getOrientationY(); }},
    {"orientationZ", [](const SimpleFeedback& f) { return f.getActuator().getOrientationZ(); }},
    {"motorTemperature", [](const SimpleFeedback& f) { return f.getActuator().getMotorTemperature(); }},
    {"processorTemperature", [](const SimpleFeedback& f) { return f.getActuator().getProcessorTemperature(); }},
    {"actuatorTemperature", [](const SimpleFeedback& f) { return f.getActuator().getActuatorTemperature(); }},
    {"pressure", [](const SimpleFeedback& f) { return f.getActuator().getPressure(); }},
    {"forceXCmd", [](const SimpleFeedback& f) { return f.getActuator().getForceXCommand(); }},
    {"forceYCmd", [](const SimpleFeedback& f) { return f.getActuator().getForceYCommand(); }},
    {"forceZCmd", [](const SimpleFeedback& f) { return f.getActuator().getForceZCommand(); }},
    {"torqueXCmd", [](const SimpleFeedback& f) { return f.getActuator().getTorqueXCommand(); }},
    {"torqueYCmd", [](const SimpleFeedback& f) { return f.getActuator().getTorqueYCommand(); }},
    {"torqueZCmd", [](const SimpleFeedback& f) { return f.getActuator().getTorqueZCommand(); }},
    {"forceX", [](const SimpleFeedback& f) { return f.getActuator().getForceX(); }},
    {"forceY", [](const SimpleFeedback& f) { return f.getActuator().getForceY(); }},
    {"forceZ", [](const SimpleFeedback& f) { return f.getActuator().getForceZ(); }},
    {"torqueX", [](const SimpleFeedback& f) { return f.getActuator().getTorqueX(); }},
    {"torqueY", [](const SimpleFeedback& f) { return f.getActuator().getTorqueY(); }},
    {"torqueZ", [](const SimpleFeedback& f) { return f.getActuator().getTorqueZ(); }},
    {"focIdCmd", [](const SimpleFeedback& f) { return f.getMotorDriver().getFocIdCommand(); }},
    {"focIqCmd", [](const SimpleFeedback& f) { return f.getMotorDriver().getFocIqCommand(); }},
    {"focVdCmd", [](const SimpleFeedback& f) { return f.getMotorDriver().getFocVdCommand(); }},
    {"focVqCmd", [](const SimpleFeedback& f) { return f.getMotorDriver().getFocVqCommand(); }},
    {"innerFocIdCmd", [](const SimpleFeedback& f) { return f.getMotorDriver().getInnerFocIdCommand(); }},
    {"innerFocIqCmd", [](const SimpleFeedback& f) { return f.getMotorDriver().getInnerFocIqCommand(); }},
    {"innerFocVdCmd", [](const SimpleFeedback& f) { return f.getMotorDriver().getInnerFocVdCommand(); }},
    {"innerFocVqCmd", [](const SimpleFeedback& f) { return f.getMotorDriver().getInnerFocVqCommand(); }},
    {"focId", [](const SimpleFeedback& f) { return f.getMotorDriver().getFocId(); }},
    {"focIq", [](const SimpleFeedback& f) { return f.getMotorDriver().getFocIq(); }},
    {"focVd", [](const SimpleFeedback& f) { return f.getMotorDriver().getFocVd(); }},
    {"focVq", [](const SimpleFeedback& f) { return f.getMotorDriver().getFocVq(); }},
    {"phaseCurrentA", [](const SimpleFeedback& f) { return f.getMotorDriver().getPhaseCurrentA(); }},
    {"phaseCurrentB", [](const SimpleFeedback& f) { return f.getMotorDriver().getPhaseCurrentB(); }},
    {"phaseCurrentC", [](const SimpleFeedback& f) { return f.getMotorDriver().getPhaseCurrentC(); }},
    {"phaseVoltageA", [](const SimpleFeedback& f) { return f.getMotorDriver().getPhaseVoltageA(); }},
    {"phaseVoltageB", [](const SimpleFeedback& f) { return f.getMotorDriver().getPhaseVoltageB(); }},
    {"phaseVoltageC", [](const SimpleFeedback& f) { return f.getMotorDriver().getPhaseVoltageC(); }},
    {"phaseDutyCycleA", [](const SimpleFeedback& f) { return f.getMotorDriver().getPhaseDutyCycleA(); }},
    {"phaseDutyCycleB", [](const SimpleFeedback& f) { return f.getMotorDriver().getPhaseDutyCycleB(); }},
    {"phaseDutyCycleC", [](const SimpleFeedback& f) { return f.getMotorDriver().getPhaseDutyCycleC(); }},
    {"hallState", [](const SimpleFeedback& f) { return f.getMotorDriver().getHallState(); }},
    {"resetButtonState", [](const SimpleFeedback& f) { return stopState(f.getActuatorState().getResetButtonState()); }},
    {"mStopState", [](const SimpleFeedback& f) { return stopState(f.getActuatorState().getMotionStopState()); }},
    {"commandLockState", [](const SimpleFeedback& f) { return commandLock(f.getActuatorState().getCommandLockState()); }},
    {"temperatureState", [](const SimpleFeedback& f) { return temperature(f.getActuatorState().getTemperatureState()); }},
    {"positionLimitState", [](const SimpleFeedback& f) { return safetyLimit(f.getActuatorState().getPositionLimitState()); }},
    {"velocityLimitState", [](const SimpleFeedback& f) { return safetyLimit(f.getActuatorState().getVelocityLimitState()); }},
    {"effortLimitState", [](const SimpleFeedback& f) { return safetyLimit(f.getActuatorState().getEffortLimitState()); }},
};

// The Full per-module variables after the user state.
constexpr FeedbackColumn kFullAfterState[] = {
    {"ledR", [](const SimpleFeedback& f) { return ledChannel(f.getLed(), f.getLed().getRed()); }},
    {"ledG", [](const SimpleFeedback& f) { return ledChannel(f.getLed(), f.getLed().getGreen()); }},
    {"ledB", [](const SimpleFeedback& f) { return ledChannel(f.getLed(), f.getLed().getBlue()); }},
    {"ledA", [](const SimpleFeedback& f) { return ledAlpha(f.getLed()); }},
};

// Appended behind everything the full form writes. The ledCmd entries read the commanded colour
// through getLedCommand, where ledR to ledA of the full form read getLed; they share the scaling
// and the NaN rule of the helpers, so command and feedback can be compared value by value.
constexpr FeedbackColumn kDebug[] = {
    {"ledCmdR", [](const SimpleFeedback& f) { return ledChannel(f.getLedCommand(), f.getLedCommand().getRed()); }},
    {"ledCmdG", [](const SimpleFeedback& f) { return ledChannel(f.getLedCommand(), f.getLedCommand().getGreen()); }},
    {"ledCmdB", [](const SimpleFeedback& f) { return ledChannel(f.getLedCommand(), f.getLedCommand().getBlue()); }},
    {"ledCmdA", [](const SimpleFeedback& f) { return ledAlpha(f.getLedCommand()); }},
    {"drivetrainState", [](const SimpleFeedback& f) { return drivetrain(f.getActuatorState().getDrivetrainState()); }},
    {"debug1", [](const SimpleFeedback& f) { return f.getDebug().getDebug1(); }},
    {"debug2", [](const SimpleFeedback& f) { return f.getDebug().getDebug2(); }},
    {"debug3", [](const SimpleFeedback& f) { return f.getDebug().getDebug3(); }},
    {"debug4", [](const SimpleFeedback& f) { return f.getDebug().getDebug4(); }},
    {"debug5", [](const SimpleFeedback& f) { return f.getDebug().getDebug5(); }},
    {"debug6", [](const SimpleFeedback& f) { return f.getDebug().getDebug6(); }},
    {"debug7", [](const SimpleFeedback& f) { return f.getDebug().getDebug7(); }},
    {"debug8", [](const SimpleFeedback& f) { return f.getDebug().getDebug8(); }},
    {"debug9", [](const SimpleFeedback& f) { return f.getDebug().getDebug9(); }},
};

// A complete set for one file, which is why it repeats the four times that the full table has too:
// ColumnSetMatWriter adds no other table. The names join the bank's letter and the pin's number, 6
// banks of 8 pins; with the times that makes 52 variables, or 53 in the file counting "time". A
// pin's value goes through unscaled.
constexpr FeedbackColumn kIo[] = {
    {"pcRxTime", [](const SimpleFeedback& f) { return seconds(f.getReceiveTime()); }},
    {"pcTxTime", [](const SimpleFeedback& f) { return seconds(f.getTransmitTime()); }},
    {"hwRxTime", [](const SimpleFeedback& f) { return seconds(f.getHardwareReceiveTime()); }},
    {"hwTxTime", [](const SimpleFeedback& f) { return seconds(f.getHardwareTransmitTime()); }},
    {"a1", [](const SimpleFeedback& f) { return f.getIoBoard().getBankA().getPin1(); }},
    {"a2", [](const SimpleFeedback& f) { return f.getIoBoard().getBankA().getPin2(); }},
    {"a3", [](const SimpleFeedback& f) { return f.getIoBoard().getBankA().getPin3(); }},
    {"a4", [](const SimpleFeedback& f) { return f.getIoBoard().getBankA().getPin4(); }},
    {"a5", [](const SimpleFeedback& f) { return f.getIoBoard().getBankA().getPin5(); }},
    {"a6", [](const SimpleFeedback& f) { return f.getIoBoard().getBankA().getPin6(); }},
    {"a7", [](const SimpleFeedback& f) { return f.getIoBoard().getBankA().getPin7(); }},
    {"a8", [](const SimpleFeedback& f) { return f.getIoBoard().getBankA().getPin8(); }},
    {"b1", [](const SimpleFeedback& f) { return f.getIoBoard().getBankB().getPin1(); }},
    {"b2", [](const SimpleFeedback& f) { return f.getIoBoard().getBankB().getPin2(); }},
    {"b3", [](const SimpleFeedback& f) { return f.getIoBoard().getBankB().getPin3(); }},
    {"b4", [](const SimpleFeedback& f) { return f.getIoBoard().getBankB().getPin4(); }},
    {"b5", [](const SimpleFeedback& f) { return f.getIoBoard().getBankB().getPin5(); }},
    {"b6", [](const SimpleFeedback& f) { return f.getIoBoard().getBankB().getPin6(); }},
    {"b7", [](const SimpleFeedback& f) { return f.getIoBoard().getBankB().getPin7(); }},
    {"b8", [](const SimpleFeedback& f) { return f.getIoBoard().getBankB().getPin8(); }},
    {"c1", [](const SimpleFeedback& f) { return f.getIoBoard().getBankC().getPin1(); }},
    {"c2", [](const SimpleFeedback& f) { return f.getIoBoard().getBankC().getPin2(); }},
    {"c3", [](const SimpleFeedback& f) { return f.getIoBoard().getBankC().getPin3(); }},
    {"c4", [](const SimpleFeedback& f) { return f.getIoBoard().getBankC().getPin4(); }},
    {"c5", [](const SimpleFeedback& f) { return f.getIoBoard().getBankC().getPin5(); }},
    {"c6", [](const SimpleFeedback& f) { return f.getIoBoard().getBankC().getPin6(); }},
    {"c7", [](const SimpleFeedback& f) { return f.getIoBoard().getBankC().getPin7(); }},
    {"c8", [](const SimpleFeedback& f) { return f.getIoBoard().getBankC().getPin8(); }},
    {"d1", [](const SimpleFeedback& f) { return f.getIoBoard().getBankD().getPin1(); }},
    {"d2", [](const SimpleFeedback& f) { return f.getIoBoard().getBankD().getPin2(); }},
    {"d3", [](const SimpleFeedback& f) { return f.getIoBoard().getBankD().getPin3(); }},
    {"d4", [](const SimpleFeedback& f) { return f.getIoBoard().getBankD().getPin4(); }},
    {"d5", [](const SimpleFeedback& f) { return f.getIoBoard().getBankD().getPin5(); }},
    {"d6", [](const SimpleFeedback& f) { return f.getIoBoard().getBankD().getPin6(); }},
    {"d7", [](const SimpleFeedback& f) { return f.getIoBoard().getBankD().getPin7(); }},
    {"d8", [](const SimpleFeedback& f) { return f.getIoBoard().getBankD().getPin8(); }},
    {"e1", [](const SimpleFeedback& f) { return f.getIoBoard().getBankE().getPin1(); }},
    {"e2", [](const SimpleFeedback& f) { return f.getIoBoard().getBankE().getPin2(); }},
    {"e3", [](const SimpleFeedback& f) { return f.getIoBoard().getBankE().getPin3(); }},
    {"e4", [](const SimpleFeedback& f) { return f.getIoBoard().getBankE().getPin4(); }},
    {"e5", [](const SimpleFeedback& f) { return f.getIoBoard().getBankE().getPin5(); }},
    {"e6", [](const SimpleFeedback& f) { return f.getIoBoard().getBankE().getPin6(); }},
    {"e7", [](const SimpleFeedback& f) { return f.getIoBoard().getBankE().getPin7(); }},
    {"e8", [](const SimpleFeedback& f) { return f.getIoBoard().getBankE().getPin8(); }},
    {"f1", [](const SimpleFeedback& f) { return f.getIoBoard().getBankF().getPin1(); }},
    {"f2", [](const SimpleFeedback& f) { return f.getIoBoard().getBankF().getPin2(); }},
    {"f3", [](const SimpleFeedback& f) { return f.getIoBoard().getBankF().getPin3(); }},
    {"f4", [](const SimpleFeedback& f) { return f.getIoBoard().getBankF().getPin4(); }},
    {"f5", [](const SimpleFeedback& f) { return f.getIoBoard().getBankF().getPin5(); }},
    {"f6", [](const SimpleFeedback& f) { return f.getIoBoard().getBankF().getPin6(); }},
    {"f7", [](const SimpleFeedback& f) { return f.getIoBoard().getBankF().getPin7(); }},
    {"f8", [](const SimpleFeedback& f) { return f.getIoBoard().getBankF().getPin8(); }},
};

// Also a complete set for one file. Similar names come from different sources: orientationW to
// orientationZ are read from the actuator part and arOrientationW to arOrientationZ from the
// mobile part, and likewise altitude is the mobile part's while gpsAltitude is the GPS part's.
// gpsTimestamp is written just as its getter returns it, without the conversion by seconds() that
// the four times above it get.
constexpr FeedbackColumn kMobile[] = {
    {"pcRxTime", [](const SimpleFeedback& f) { return seconds(f.getReceiveTime()); }},
    {"pcTxTime", [](const SimpleFeedback& f) { return seconds(f.getTransmitTime()); }},
    {"hwRxTime", [](const SimpleFeedback& f) { return seconds(f.getHardwareReceiveTime()); }},
    {"hwTxTime", [](const SimpleFeedback& f) { return seconds(f.getHardwareTransmitTime()); }},
    {"accelX", [](const SimpleFeedback& f) { return f.getActuator().getAccelerometerX(); }},
    {"accelY", [](const SimpleFeedback& f) { return f.getActuator().getAccelerometerY(); }},
    {"accelZ", [](const SimpleFeedback& f) { return f.getActuator().getAccelerometerZ(); }},
    {"gyroX", [](const SimpleFeedback& f) { return f.getActuator().getGyroX(); }},
    {"gyroY", [](const SimpleFeedback& f) { return f.getActuator().getGyroY(); }},
    {"gyroZ", [](const SimpleFeedback& f) { return f.getActuator().getGyroZ(); }},
    {"magnetometerX", [](const SimpleFeedback& f) { return f.getActuator().getMagnetometerX(); }},
    {"magnetometerY", [](const SimpleFeedback& f) { return f.getActuator().getMagnetometerY(); }},
    {"magnetometerZ", [](const SimpleFeedback& f) { return f.getActuator().getMagnetometerZ(); }},
    {"altitude", [](const SimpleFeedback& f) { return f.getMobile().getAltitude(); }},
    {"orientationW", [](const SimpleFeedback& f) { return f.getActuator().getOrientationW(); }},
    {"orientationX", [](const SimpleFeedback& f) { return f.getActuator().getOrientationX(); }},
    {"orientationY", [](const SimpleFeedback& f) { return f.getActuator().getOrientationY(); }},
    {"orientationZ", [](const SimpleFeedback& f) { return f.getActuator().getOrientationZ(); }},
    {"gpsLatitude", [](const SimpleFeedback& f) { return f.getGps().getLatitude(); }},
    {"gpsLongitude", [](const SimpleFeedback& f) { return f.getGps().getLongitude(); }},
    {"gpsAltitude", [](const SimpleFeedback& f) { return f.getGps().getAltitude(); }},
    {"gpsHeading", [](const SimpleFeedback& f) { return f.getGps().getHeading(); }},
    {"gpsHorizontalAccuracy", [](const SimpleFeedback& f) { return f.getGps().getHorizontalAccuracy(); }},
    {"gpsVerticalAccuracy", [](const SimpleFeedback& f) { return f.getGps().getVerticalAccuracy(); }},
    {"gpsTimestamp", [](const SimpleFeedback& f) { return f.getGps().getTimestamp(); }},
    {"arOrientationW", [](const SimpleFeedback& f) { return f.getMobile().getArOrientationW(); }},
    {"arOrientationX", [](const SimpleFeedback& f) { return f.getMobile().getArOrientationX(); }},
    {"arOrientationY", [](const SimpleFeedback& f) { return f.getMobile().getArOrientationY(); }},
    {"arOrientationZ", [](const SimpleFeedback& f) { return f.getMobile().getArOrientationZ(); }},
    {"arPositionX", [](const SimpleFeedback& f) { return f.getMobile().getArPositionX(); }},
    {"arPositionY", [](const SimpleFeedback& f) { return f.getMobile().getArPositionY(); }},
    {"arPositionZ", [](const SimpleFeedback& f) { return f.getMobile().getArPositionZ(); }},
    {"arQuality", [](const SimpleFeedback& f) { return arQuality(f.getMobile().getArQuality()); }},
    {"batteryLevel", [](const SimpleFeedback& f) { return f.getMobile().getBatteryLevel(); }},
};
}  // namespace

// The calls below fix the layout of the file. In the full form "time" is variable 1, the simple
// table takes 2 to 18, the table before the state 19 to 79, state1 to state9 take 80 to 88 and the
// LED colours 89 to 92. Row and column counts are checked by the base constructor, so a bad one
// throws before a table is touched.
GroupFeedbackMatWriter::GroupFeedbackMatWriter(std::string name, std::int32_t numRows, std::int32_t numCols, bool full)
    : AbstractGroupFeedbackMatWriter(std::move(name), numRows, numCols), full_(full) {
  addColumns(kSimple, std::size(kSimple));
  // The simple form ends here with stateWriters_ empty, which the local state's addValues relies
  // on full_ to know.
  if (!full_) return;
  addColumns(kFullBeforeState, std::size(kFullBeforeState));
  // One column wide whatever the group's size, because user state belongs to the group and not to
  // a module. state1 lands at index 0 and state9 at index 8, and the calls must stand between the
  // two tables to keep the states in their place in the file.
  for (int i = 1; i <= 9; ++i) stateWriters_.push_back(&createDoubleMatrixWriter("state" + std::to_string(i), 1));
  addColumns(kFullAfterState, std::size(kFullAfterState));
}

// May be called several times; each call appends, and the debug writer uses that to extend the
// list after this class's constructor is done. The entries are kept by address, so the table
// passed in has to outlive the writer; a local array would leave dangling pointers behind.
void GroupFeedbackMatWriter::addColumns(const FeedbackColumn* columns, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // Both lists grow together: columns_[i] produces what writers_[i] stores. Pushing to one
    // without the other would shift every later variable onto its neighbour's values.
    columns_.push_back(&columns[i]);
    // The address is kept without ownership: the matrix belongs to the base's MAT file, or, when
    // there are no rows, it is the shared writer that discards values. So the pointer is never
    // null and addValues needs no check for an empty export.
    writers_.push_back(&createDoubleMatrixWriter(columns[i].name, numCols()));
  }
}

// Called once per module, in the order of the event's feedbacks, and adds one value to each
// per-module variable. For a group of 3 in the simple form, one event makes 3 calls of 17 values;
// the writer of "position" receives the 3 modules' positions one after another, which make up its
// row. Skipping a value for one module would put the following ones in the wrong cells, so missing
// data has to be written as a value, such as NaN.
void GroupFeedbackMatWriter::addValues(const SimpleFeedback& feedback) {
  for (std::size_t i = 0; i < writers_.size(); ++i) writers_[i]->addValue(columns_[i]->value(feedback));
}

// Called once per event, after the modules, so the state writers get one value per row while the
// others get one per module.
void GroupFeedbackMatWriter::addValues(const ipc::events::LocalStateEvent& localState) {
  // Without this return the simple form would index into an empty stateWriters_.
  if (!full_) return;
  const auto& s = localState.getUserState();
  // Listed in the order in which the constructor created state1 to state9; the 9 here, in the loop
  // below and in the constructor must change together.
  const float values[9] = {s.getState1(), s.getState2(), s.getState3(), s.getState4(), s.getState5(),
                           s.getState6(), s.getState7(), s.getState8(), s.getState9()};
  // Widening a float to double is exact, so the file holds the float's own value: a state of 0.1f
  // appears as about 0.10000000149, not as 0.1.
  for (std::size_t i = 0; i < 9; ++i) stateWriters_[i]->addValue(static_cast<double>(values[i]));
}

// Passes true for the full form, since the debug variables come on top of it. The base constructor
// has then placed its 92 variables, "time" included.
DebugGroupFeedbackMatWriter::DebugGroupFeedbackMatWriter(std::string name, std::int32_t numRows,
                                                         std::int32_t numCols)
    : GroupFeedbackMatWriter(std::move(name), numRows, numCols, true) {
  // These take places 93 to 106 in the file. Because they join the same two lists, the loop in
  // addValues fills them along with the rest.
  addColumns(kDebug, std::size(kDebug));
}

// Keeps just the address of the table's first entry. The count is not stored: the number of
// writers made here stands in for it later, so exactly one writer per entry must be created, in
// table order. As with addColumns, the table must live as long as the writer.
ColumnSetMatWriter::ColumnSetMatWriter(std::string name, std::int32_t numRows, std::int32_t numCols,
                                       const FeedbackColumn* columns, std::size_t count)
    : AbstractGroupFeedbackMatWriter(std::move(name), numRows, numCols), columns_(columns) {
  // The numCols here is the constructor's parameter, which the base has already checked and
  // stored; a count of 0 would leave a file with "time" alone.
  for (std::size_t i = 0; i < count; ++i) writers_.push_back(&createDoubleMatrixWriter(columns[i].name, numCols));
}

// Works like the per-module addValues above, but indexes the contiguous table directly instead of
// going through a list of entry addresses. The bound is writers_.size(), which equals the table's
// length, so columns_[i] stays inside it.
void ColumnSetMatWriter::addValues(const SimpleFeedback& feedback) {
  for (std::size_t i = 0; i < writers_.size(); ++i) writers_[i]->addValue(columns_[i].value(feedback));
}

// Table and length are passed as a pair taken from the same array, so an entry added to kIo is
// exported without a change here.
IoGroupFeedbackMatWriter::IoGroupFeedbackMatWriter(std::string name, std::int32_t numRows, std::int32_t numCols)
    : ColumnSetMatWriter(std::move(name), numRows, numCols, kIo, std::size(kIo)) {}

// Differs from the IO writer in its table alone: kMobile has 34 entries, so the file holds 35
// variables with "time".
MobileFeedbackMatWriter::MobileFeedbackMatWriter(std::string name, std::int32_t numRows, std::int32_t numCols)
    : ColumnSetMatWriter(std::move(name), numRows, numCols, kMobile, std::size(kMobile)) {}

}  // namespace vaxo::core::io::mat
