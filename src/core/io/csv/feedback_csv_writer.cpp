/*
 * Turns feedback records into CSV fields, one per column, for the narrow or the wide column set
 * chosen at construction. The name table and the calls that add the values are two parallel lists
 * tied together by position alone, so a column added, removed or moved in one needs the same
 * change in the other. An absent reading travels as NaN, which becomes an empty field and keeps
 * the later values under their own names. Starting and finishing the line stays with the caller.
 */
#include "core/io/csv/feedback_csv_writer.hpp"

#include <limits>

#include <fmt/format.h>

#include "core/messages/model_enum.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::csv {

namespace {

// Adding this still takes up the column, with an empty field; leaving the call out instead would
// shift every later value one name to the left.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The state codes of the export are the model enums' own numbers (Unknown
// is NaN, so an empty field).
template <typename State>
double code(State state) {
  return messages::enums::getDoubleValue(state);
}

// Scales a channel so that 255 becomes 1 and 51 becomes 0.2. The divisor is a double because an
// integer 255 would turn every channel below it into 0. A disabled LED yields NaN rather than 0,
// so black and no colour stay distinct in the export.
double ledChannel(const messages::simple::SimpleLedFeedback& led, std::int32_t channel) {
  return led.isEnabled() ? channel / 255.0 : kNaN;
}

}  // namespace

// The first 18 names, up to voltage, are the Simple view, so further names for the Full view
// belong behind them. The array's length is fixed: a surplus name fails to compile, but a missing
// one compiles and leaves an empty name at the end.
const std::array<std::string_view, FeedbackCsvWriter::kFullColumns> FeedbackCsvWriter::kColumnNames = {
    // Simple
    "time", "positionCmd", "velocityCmd", "effortCmd", "position", "velocity", "effort", "accelX", "accelY", "accelZ",
    "gyroX", "gyroY", "gyroZ", "motorCurrent", "windingCurrent", "ambientTemperature", "windingTemperature",
    "voltage",
    // Full
    "pcRxTime", "pcTxTime", "hwRxTime", "hwTxTime", "sequence", "rxSequence", "pwmCmd", "innerEffortCmd",
    "deflection", "motorPosition", "motorVelocity", "deflectionVelocity", "orientationW", "orientationX",
    "orientationY", "orientationZ", "motorTemperature", "processorTemperature", "actuatorTemperature", "pressure",
    "forceXCmd", "forceYCmd", "forceZCmd", "torqueXCmd", "torqueYCmd", "torqueZCmd", "forceX", "forceY", "forceZ",
    "torqueX", "torqueY", "torqueZ", "focIdCmd", "focIqCmd", "focVdCmd", "focVqCmd", "innerFocIdCmd",
    "innerFocIqCmd", "innerFocVdCmd", "innerFocVqCmd", "focId", "focIq", "focVd", "focVq", "phaseCurrentA",
    "phaseCurrentB", "phaseCurrentC", "phaseVoltageA", "phaseVoltageB", "phaseVoltageC", "phaseDutyCycleA",
    "phaseDutyCycleB", "phaseDutyCycleC", "hallState", "resetButtonState", "mStopState", "commandLockState",
    "temperatureState", "positionLimitState", "velocityLimitState", "effortLimitState", "ledR", "ledG", "ledB",
    "ledA"};

// Any view other than Full leaves the flag false, so without the throw an unsupported view would
// pass as Simple.
FeedbackCsvWriter::FeedbackCsvWriter(util::FeedbackView view) : full_(view == util::FeedbackView::Full) {
  if (view != util::FeedbackView::Simple && view != util::FeedbackView::Full) {
    throw util::IllegalArgumentError(fmt::format("No CSV columns for the {} view", util::name(view)));
  }
}

FeedbackCsvWriter& FeedbackCsvWriter::addFeedbackHeader() {
  const std::size_t count = full_ ? kFullColumns : kSimpleColumns;
  for (std::size_t i = 0; i < count; ++i) addField(kColumnNames[i]);
  return *this;
}

// Each part of the record read here has to be named by partsRead() for the same view, since the
// log conversion hands that set to the reader as the parts it needs.
FeedbackCsvWriter& FeedbackCsvWriter::addFeedback(std::int64_t time, const messages::simple::SimpleFeedback& feedback) {
  const messages::simple::SimpleActuatorFeedback& actuator = feedback.getActuator();
  addValue(time);
  addValue(actuator.getPositionCommand());
  addValue(actuator.getVelocityCommand());
  addValue(actuator.getEffortCommand());
  addValue(actuator.getPosition());
  addValue(actuator.getVelocity());
  addValue(actuator.getEffort());
  addValue(actuator.getAccelerometerX());
  addValue(actuator.getAccelerometerY());
  addValue(actuator.getAccelerometerZ());
  addValue(actuator.getGyroX());
  addValue(actuator.getGyroY());
  addValue(actuator.getGyroZ());
  addValue(actuator.getMotorCurrent());
  addValue(actuator.getWindingCurrent());
  addValue(actuator.getAmbientTemperature());
  addValue(actuator.getWindingTemperature());
  addValue(actuator.getVoltage());
  // The time and 17 actuator values above make the 18 Simple fields; that view returns before the
  // motor driver, state and LED parts are touched.
  if (!full_) return *this;

  addValue(feedback.getReceiveTime());
  addValue(feedback.getTransmitTime());
  addValue(feedback.getHardwareReceiveTime());
  addValue(feedback.getHardwareTransmitTime());
  addValue(feedback.getSequenceNumber());
  addValue(feedback.getReceiveSequenceNumber());
  addValue(actuator.getPwmCommand());
  addValue(actuator.getInnerEffortCommand());
  addValue(actuator.getDeflection());
  addValue(actuator.getMotorPosition());
  addValue(actuator.getMotorVelocity());
  addValue(actuator.getDeflectionVelocity());
  addValue(actuator.getOrientationW());
  addValue(actuator.getOrientationX());
  addValue(actuator.getOrientationY());
  addValue(actuator.getOrientationZ());
  addValue(actuator.getMotorTemperature());
  addValue(actuator.getProcessorTemperature());
  addValue(actuator.getActuatorTemperature());
  addValue(actuator.getPressure());
  addValue(actuator.getForceXCommand());
  addValue(actuator.getForceYCommand());
  addValue(actuator.getForceZCommand());
  addValue(actuator.getTorqueXCommand());
  addValue(actuator.getTorqueYCommand());
  addValue(actuator.getTorqueZCommand());
  addValue(actuator.getForceX());
  addValue(actuator.getForceY());
  addValue(actuator.getForceZ());
  addValue(actuator.getTorqueX());
  addValue(actuator.getTorqueY());
  addValue(actuator.getTorqueZ());

  const messages::simple::SimpleMotorDriverFeedback& driver = feedback.getMotorDriver();
  addValue(driver.getFocIdCommand());
  addValue(driver.getFocIqCommand());
  addValue(driver.getFocVdCommand());
  addValue(driver.getFocVqCommand());
  addValue(driver.getInnerFocIdCommand());
  addValue(driver.getInnerFocIqCommand());
  addValue(driver.getInnerFocVdCommand());
  addValue(driver.getInnerFocVqCommand());
  addValue(driver.getFocId());
  addValue(driver.getFocIq());
  addValue(driver.getFocVd());
  addValue(driver.getFocVq());
  addValue(driver.getPhaseCurrentA());
  addValue(driver.getPhaseCurrentB());
  addValue(driver.getPhaseCurrentC());
  addValue(driver.getPhaseVoltageA());
  addValue(driver.getPhaseVoltageB());
  addValue(driver.getPhaseVoltageC());
  addValue(driver.getPhaseDutyCycleA());
  addValue(driver.getPhaseDutyCycleB());
  addValue(driver.getPhaseDutyCycleC());
  addValue(driver.getHallState());

  const messages::simple::SimpleActuatorStateFeedback& state = feedback.getActuatorState();
  addValue(code(state.getResetButtonState()));
  addValue(code(state.getMotionStopState()));
  addValue(code(state.getCommandLockState()));
  addValue(code(state.getTemperatureState()));
  addValue(code(state.getPositionLimitState()));
  addValue(code(state.getVelocityLimitState()));
  addValue(code(state.getEffortLimitState()));

  const messages::simple::SimpleLedFeedback& led = feedback.getLed();
  addValue(ledChannel(led, led.getRed()));
  addValue(ledChannel(led, led.getGreen()));
  addValue(ledChannel(led, led.getBlue()));
  // Alpha has a second reason to be empty: an enabled LED without an alpha value still fills the
  // other three columns.
  addValue(led.hasAlpha() ? ledChannel(led, led.getAlpha()) : kNaN);
  return *this;
}

}  // namespace vaxo::core::io::csv
