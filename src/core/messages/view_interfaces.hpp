/*
 * Declares six abstract classes that keep reading a module's data apart from writing it: three
 * offer const getters, three offer setters. Callers see doubles, flags and enums instead of the
 * message layout behind them. On the reading side, NaN or a has method tells a missing value from
 * a reported zero; on the writing side, each setter takes one value. The classes hold no data of
 * their own. A pure virtual method added here must be overridden in each concrete implementation,
 * or that class can no longer be instantiated.
 */
#pragma once
// The interfaces whose implementations are generated from the views' side
// table: actuator, motor-driver and gain feedback, and their command
// counterparts. Values are doubles (single-precision wire values widened);
// a value the datagram did not carry reads as NaN. Positions are radians.
// Readers never fail; writers mark each enclosing part present.

#include "core/messages/model_enum.hpp"

namespace vaxo::core::messages {

// Serves only as a scope for the nested classes, which are named as Generated::ActuatorFeedback
// and so on. The deleted constructor keeps anyone from creating an object of it.
struct Generated {
  Generated() = delete;

  // Measured values and the commands they are compared with stand side by side, in alphabetical
  // order. Each getter whose name ends in Command has a has method further down; the others have
  // none, so their absence shows only as NaN. Test with std::isnan, since NaN compares unequal
  // even to itself.
  class ActuatorFeedback {
   public:
    virtual ~ActuatorFeedback() = default;
    virtual double getAccelerometerX() const = 0;
    virtual double getAccelerometerY() const = 0;
    virtual double getAccelerometerZ() const = 0;
    virtual double getActuatorTemperature() const = 0;
    virtual double getAmbientTemperature() const = 0;
    virtual double getDeflection() const = 0;
    virtual double getDeflectionVelocity() const = 0;
    virtual double getEffort() const = 0;
    // Pairs with getEffort: the error of the loop is the difference of the two, and it is NaN as
    // soon as either value is missing, because NaN carries through arithmetic.
    virtual double getEffortCommand() const = 0;
    virtual double getForceX() const = 0;
    virtual double getForceXCommand() const = 0;
    virtual double getForceY() const = 0;
    virtual double getForceYCommand() const = 0;
    virtual double getForceZ() const = 0;
    virtual double getForceZCommand() const = 0;
    virtual double getGyroX() const = 0;
    virtual double getGyroY() const = 0;
    virtual double getGyroZ() const = 0;
    virtual double getInnerEffortCommand() const = 0;
    virtual double getMagnetometerX() const = 0;
    virtual double getMagnetometerY() const = 0;
    virtual double getMagnetometerZ() const = 0;
    virtual double getMotorCurrent() const = 0;
    virtual double getMotorPosition() const = 0;
    virtual double getMotorTemperature() const = 0;
    virtual double getMotorVelocity() const = 0;
    // The four components are declared alphabetically, W first. Code that fills an x, y, z, w
    // array must place each one by name and not by the order here.
    virtual double getOrientationW() const = 0;
    virtual double getOrientationX() const = 0;
    virtual double getOrientationY() const = 0;
    virtual double getOrientationZ() const = 0;
    // In radians and not limited to one turn by this interface, so a caller that needs an angle
    // within a turn has to wrap it itself.
    virtual double getPosition() const = 0;
    virtual double getPositionCommand() const = 0;
    virtual double getPressure() const = 0;
    virtual double getProcessorTemperature() const = 0;
    virtual double getPwmCommand() const = 0;
    virtual double getTorqueX() const = 0;
    virtual double getTorqueXCommand() const = 0;
    virtual double getTorqueY() const = 0;
    virtual double getTorqueYCommand() const = 0;
    virtual double getTorqueZ() const = 0;
    virtual double getTorqueZCommand() const = 0;
    virtual double getVelocity() const = 0;
    virtual double getVelocityCommand() const = 0;
    virtual double getVoltage() const = 0;
    virtual double getWindingCurrent() const = 0;
    virtual double getWindingTemperature() const = 0;
    // Presence tests for the eleven command getters above. They let a caller tell a command of 0.0
    // from no command at all without testing the value for NaN.
    virtual bool hasEffortCommand() const = 0;
    virtual bool hasForceXCommand() const = 0;
    virtual bool hasForceYCommand() const = 0;
    virtual bool hasForceZCommand() const = 0;
    virtual bool hasInnerEffortCommand() const = 0;
    virtual bool hasPositionCommand() const = 0;
    virtual bool hasPwmCommand() const = 0;
    virtual bool hasTorqueXCommand() const = 0;
    virtual bool hasTorqueYCommand() const = 0;
    virtual bool hasTorqueZCommand() const = 0;
    virtual bool hasVelocityCommand() const = 0;
  };

  // Follows the same scheme as ActuatorFeedback: a plain getter for the measured value, the same
  // name with Command for its set-point, and a has method for each of the eight set-points. Phase
  // values and the Hall state have no has method and are tested for NaN.
  class MotorDriverFeedback {
   public:
    virtual ~MotorDriverFeedback() = default;
    virtual double getFocId() const = 0;
    virtual double getFocIdCommand() const = 0;
    virtual double getFocIq() const = 0;
    virtual double getFocIqCommand() const = 0;
    virtual double getFocVd() const = 0;
    virtual double getFocVdCommand() const = 0;
    virtual double getFocVq() const = 0;
    virtual double getFocVqCommand() const = 0;
    // The Hall state number 0 to 6, NaN when not reported.
    virtual double getHallState() const = 0;
    // The Inner set-points are separate values from the four without that prefix, each with its
    // own presence test; one may be present while its counterpart is missing.
    virtual double getInnerFocIdCommand() const = 0;
    virtual double getInnerFocIqCommand() const = 0;
    virtual double getInnerFocVdCommand() const = 0;
    virtual double getInnerFocVqCommand() const = 0;
    // Each phase is read on its own, so a sum over A, B and C is NaN when a single phase is
    // missing.
    virtual double getPhaseCurrentA() const = 0;
    virtual double getPhaseCurrentB() const = 0;
    virtual double getPhaseCurrentC() const = 0;
    virtual double getPhaseDutyCycleA() const = 0;
    virtual double getPhaseDutyCycleB() const = 0;
    virtual double getPhaseDutyCycleC() const = 0;
    virtual double getPhaseVoltageA() const = 0;
    virtual double getPhaseVoltageB() const = 0;
    virtual double getPhaseVoltageC() const = 0;
    virtual bool hasFocIdCommand() const = 0;
    virtual bool hasFocIqCommand() const = 0;
    virtual bool hasFocVdCommand() const = 0;
    virtual bool hasFocVqCommand() const = 0;
    virtual bool hasInnerFocIdCommand() const = 0;
    virtual bool hasInnerFocIqCommand() const = 0;
    virtual bool hasInnerFocVdCommand() const = 0;
    virtual bool hasInnerFocVqCommand() const = 0;
  };

  // The gains of the three loops and the two strategies of the actuator
  // settings. DOnErrorAsDouble is 1.0 or 0.0, NaN when not reported.
  class GainFeedback {
   public:
    virtual ~GainFeedback() = default;
    // An enum cannot hold NaN, so the NaN rule for missing values does not cover this getter or
    // getMotionStopStrategy.
    virtual ControlStrategy getControlStrategy() const = 0;
    // A bool has no third state for a flag that was not reported. Use the AsDouble form where that
    // matters: it gives 1.0, 0.0 or NaN. The position and velocity loops have the same pair.
    virtual bool getEffortDOnError() const = 0;
    virtual double getEffortDOnErrorAsDouble() const = 0;
    virtual double getEffortDeadZone() const = 0;
    virtual double getEffortFeedForward() const = 0;
    virtual double getEffortIClamp() const = 0;
    virtual double getEffortKd() const = 0;
    virtual double getEffortKi() const = 0;
    virtual double getEffortKp() const = 0;
    virtual double getEffortMaxOutputValue() const = 0;
    virtual double getEffortMaxTargetValue() const = 0;
    virtual double getEffortMinOutputValue() const = 0;
    virtual double getEffortMinTargetValue() const = 0;
    virtual double getEffortOutputLowpassGain() const = 0;
    virtual double getEffortPunch() const = 0;
    virtual double getEffortTargetLowpassGain() const = 0;
    virtual MotionStopStrategy getMotionStopStrategy() const = 0;
    virtual bool getPositionDOnError() const = 0;
    virtual double getPositionDOnErrorAsDouble() const = 0;
    virtual double getPositionDeadZone() const = 0;
    virtual double getPositionFeedForward() const = 0;
    virtual double getPositionIClamp() const = 0;
    virtual double getPositionKd() const = 0;
    virtual double getPositionKi() const = 0;
    virtual double getPositionKp() const = 0;
    virtual double getPositionMaxOutputValue() const = 0;
    virtual double getPositionMaxTargetValue() const = 0;
    virtual double getPositionMinOutputValue() const = 0;
    virtual double getPositionMinTargetValue() const = 0;
    virtual double getPositionOutputLowpassGain() const = 0;
    virtual double getPositionPunch() const = 0;
    virtual double getPositionTargetLowpassGain() const = 0;
    virtual bool getVelocityDOnError() const = 0;
    virtual double getVelocityDOnErrorAsDouble() const = 0;
    virtual double getVelocityDeadZone() const = 0;
    virtual double getVelocityFeedForward() const = 0;
    virtual double getVelocityIClamp() const = 0;
    virtual double getVelocityKd() const = 0;
    virtual double getVelocityKi() const = 0;
    virtual double getVelocityKp() const = 0;
    virtual double getVelocityMaxOutputValue() const = 0;
    virtual double getVelocityMaxTargetValue() const = 0;
    virtual double getVelocityMinOutputValue() const = 0;
    virtual double getVelocityMinTargetValue() const = 0;
    virtual double getVelocityOutputLowpassGain() const = 0;
    virtual double getVelocityPunch() const = 0;
    virtual double getVelocityTargetLowpassGain() const = 0;
  };

  // Gains written as the nearest float; NaN and infinities are stored as
  // they are. DOnError takes NaN (flag removed) or a number (non-zero: true).
  class GainCommand {
   public:
    // The setters mirror the getters of GainFeedback, except that one DOnError setter per loop
    // serves both the bool and the AsDouble getter. Since gains are stored as floats, a value read
    // back may differ from the one written: 0.1 returns as about 0.1000000015, so compare with a
    // tolerance or after converting to float.
    virtual ~GainCommand() = default;
    virtual void setControlStrategy(ControlStrategy strategy) = 0;
    // Any non-zero number sets the flag, so 0.5 reads back as 1.0 from getEffortDOnErrorAsDouble.
    // A NaN from that getter can be passed on unchanged and leaves the flag absent here too.
    virtual void setEffortDOnError(double value) = 0;
    virtual void setEffortDeadZone(double value) = 0;
    virtual void setEffortFeedForward(double value) = 0;
    virtual void setEffortIClamp(double value) = 0;
    // NaN is stored here as a value and does not remove the gain, unlike in the DOnError setters.
    // Check computed gains before they are passed in.
    virtual void setEffortKd(double value) = 0;
    virtual void setEffortKi(double value) = 0;
    virtual void setEffortKp(double value) = 0;
    virtual void setEffortMaxOutputValue(double value) = 0;
    virtual void setEffortMaxTargetValue(double value) = 0;
    virtual void setEffortMinOutputValue(double value) = 0;
    virtual void setEffortMinTargetValue(double value) = 0;
    virtual void setEffortOutputLowpassGain(double value) = 0;
    virtual void setEffortPunch(double value) = 0;
    virtual void setEffortTargetLowpassGain(double value) = 0;
    virtual void setMotionStopStrategy(MotionStopStrategy strategy) = 0;
    virtual void setPositionDOnError(double value) = 0;
    virtual void setPositionDeadZone(double value) = 0;
    virtual void setPositionFeedForward(double value) = 0;
    virtual void setPositionIClamp(double value) = 0;
    virtual void setPositionKd(double value) = 0;
    virtual void setPositionKi(double value) = 0;
    virtual void setPositionKp(double value) = 0;
    virtual void setPositionMaxOutputValue(double value) = 0;
    virtual void setPositionMaxTargetValue(double value) = 0;
    virtual void setPositionMinOutputValue(double value) = 0;
    virtual void setPositionMinTargetValue(double value) = 0;
    virtual void setPositionOutputLowpassGain(double value) = 0;
    virtual void setPositionPunch(double value) = 0;
    virtual void setPositionTargetLowpassGain(double value) = 0;
    virtual void setVelocityDOnError(double value) = 0;
    virtual void setVelocityDeadZone(double value) = 0;
    virtual void setVelocityFeedForward(double value) = 0;
    virtual void setVelocityIClamp(double value) = 0;
    virtual void setVelocityKd(double value) = 0;
    virtual void setVelocityKi(double value) = 0;
    virtual void setVelocityKp(double value) = 0;
    virtual void setVelocityMaxOutputValue(double value) = 0;
    virtual void setVelocityMaxTargetValue(double value) = 0;
    virtual void setVelocityMinOutputValue(double value) = 0;
    virtual void setVelocityMinTargetValue(double value) = 0;
    virtual void setVelocityOutputLowpassGain(double value) = 0;
    virtual void setVelocityPunch(double value) = 0;
    virtual void setVelocityTargetLowpassGain(double value) = 0;
  };

  // Set-points of the current command.
  class ActuatorCommand {
   public:
    // The five set-points correspond to the getters of ActuatorFeedback with Command in their
    // name, for instance setPwm to getPwmCommand. The force and torque commands found there have
    // no setter in this interface.
    virtual ~ActuatorCommand() = default;
    virtual void setEffort(double value) = 0;
    virtual void setInnerEffort(double value) = 0;
    // Radians; written high-resolution and as the single-float legacy copy.
    virtual void setPosition(double radians) = 0;
    virtual void setPwm(double value) = 0;
    virtual void setVelocity(double value) = 0;
  };

  // Writes the four set-points that MotorDriverFeedback reports through getFocIdCommand and its
  // three siblings. The Inner set-points can be read there but have no setter here.
  class MotorDriverCommand {
   public:
    virtual ~MotorDriverCommand() = default;
    virtual void setFocId(double value) = 0;
    virtual void setFocIq(double value) = 0;
    virtual void setFocVd(double value) = 0;
    virtual void setFocVq(double value) = 0;
  };
};

}  // namespace vaxo::core::messages
