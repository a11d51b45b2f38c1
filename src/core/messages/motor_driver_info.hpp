/*
 * Declares a read-only tree of abstract views: the top class hands out references to its part
 * views, and the controller and encoder parts hand out nested ones in turn. Every getter is const
 * and pure virtual, so an implementation decides where the values come from. Since parts come as
 * references, a caller never tests a part for null; absence shows in the leaf values alone.
 */
#pragma once
// A module's motor-driver configuration as reported in its settings, with
// the gear train of its actuator settings. Integer settings read as doubles
// too: a value the module did not report is NaN, never the schema default.

#include "core/messages/motor_driver_enums.hpp"

namespace vaxo::core::messages {

class MotorDriverInfo {
 public:
  class BoardCalibrationInfo {
   public:
    // Virtual, as in each class here, so that an implementation may be destroyed through a pointer
    // to its interface.
    virtual ~BoardCalibrationInfo() = default;
    virtual double getOffsetIBus() const = 0;
    virtual double getOffsetIa() const = 0;
    virtual double getOffsetIb() const = 0;
    virtual double getOffsetIc() const = 0;
    virtual double getOffsetVa() const = 0;
    virtual double getOffsetVb() const = 0;
    virtual double getOffsetVc() const = 0;
  };

  class BoardInfo {
   public:
    virtual ~BoardInfo() = default;
    virtual double getBoardControlDivider() const = 0;
    virtual double getBoardSwitchingFrequency() const = 0;
    virtual double getCurrentFilterSize() const = 0;
    virtual double getCurrentSensingGain() const = 0;
    virtual double getCurrentSensingThresholdVds() const = 0;
    virtual double getCurrentSensingThresholdWinding() const = 0;
    // An enum cannot be NaN: a value that was not reported is the constant of ordinal 0, so
    // compare with enums::firstConstant before relying on it.
    virtual MotorDriverEnums::HallOffset getHallOffset() const = 0;
    virtual MotorDriverEnums::HallOrder getHallOrder() const = 0;
    virtual double getMaxBoardCurrent() const = 0;
    virtual double getMaxDutyCycle() const = 0;
    virtual double getMinDutyCycle() const = 0;
    virtual MotorDriverEnums::WindingOrder getWindingOrder() const = 0;
  };

  // One shape for two sets of gains, the Id and the Iq set of ControllerInfo. The object does not
  // tell which set it is, so that rests on the getter it came from.
  class FocGainsInfo {
   public:
    virtual ~FocGainsInfo() = default;
    virtual double getIClamp() const = 0;
    virtual double getKi() const = 0;
    virtual double getKp() const = 0;
  };

  class ControllerInfo {
   public:
    virtual ~ControllerInfo() = default;
    virtual MotorDriverEnums::MotorControlMode getControlMode() const = 0;
    virtual const FocGainsInfo& getFocIdGains() const = 0;
    virtual const FocGainsInfo& getFocIqGains() const = 0;
    virtual double getMotorElectricalMotorPowerLimit() const = 0;
    virtual double getMotorMechanicalPowerLimit() const = 0;
    virtual double getOvermodulation() const = 0;
    virtual double getSlewRateCurrent() const = 0;
    virtual double getSlewRateVoltage() const = 0;
  };

  // One shape for five inputs of EncoderInfo: A1, A2, B1, B2 and the halls.
  class EncoderConfigInfo {
   public:
    virtual ~EncoderConfigInfo() = default;
    virtual double getCalibrationOffset() const = 0;
    virtual MotorDriverEnums::EncoderCalibrationType getCalibrationType() const = 0;
    virtual MotorDriverEnums::EncoderDirection getDirection() const = 0;
    virtual MotorDriverEnums::EncoderInitializationType getInitializationType() const = 0;
    virtual double getPositionFilterSize() const = 0;
    // A count, yet a double, so that it can be NaN. Test it with std::isnan before converting it
    // to an integer, because that conversion is undefined for NaN.
    virtual double getTicksPerRevolution() const = 0;
    virtual MotorDriverEnums::EncoderType getType() const = 0;
    virtual double getVelocityFilterSize() const = 0;
  };

  class EncoderInfo {
   public:
    virtual ~EncoderInfo() = default;
    virtual const EncoderConfigInfo& getA1() const = 0;
    virtual const EncoderConfigInfo& getA2() const = 0;
    virtual const EncoderConfigInfo& getB1() const = 0;
    virtual const EncoderConfigInfo& getB2() const = 0;
    virtual MotorDriverEnums::EncoderPort getDeflectionEncoderPort() const = 0;
    virtual const EncoderConfigInfo& getHalls() const = 0;
    // Names a port and does not return its configuration: the caller picks getA1, getA2, getB1 or
    // getB2 to match and must handle a constant that fits none of them.
    virtual MotorDriverEnums::EncoderPort getMotorEncoderPort() const = 0;
    virtual MotorDriverEnums::EncoderPort getOutputEncoderPort() const = 0;
    virtual MotorDriverEnums::TorqueSource getTorqueSource() const = 0;
  };

  class GearTrainInfo {
   public:
    virtual ~GearTrainInfo() = default;
    virtual double getEfficiency() const = 0;
    // The ratio is the numerator over this: 50 over 4 gives 12.5. If either was not reported the
    // quotient is NaN, so one test of the result covers both.
    virtual double getGearRatioDenominator() const = 0;
    virtual double getGearRatioNumerator() const = 0;
    virtual double getMaxOutputTorque() const = 0;
  };

  class MotorInfo {
   public:
    virtual ~MotorInfo() = default;
    virtual double getMaxMotorSpeed() const = 0;
    virtual double getMaxWindingCurrent() const = 0;
    virtual double getMaxWindingTemperature() const = 0;
    virtual double getNumPolePairs() const = 0;
    virtual double getRotorInertia() const = 0;
    virtual double getSpeedConstant() const = 0;
    virtual double getTorqueConstant() const = 0;
    virtual double getTorqueTemperatureConstant() const = 0;
    virtual double getVelocityTemperatureConstant() const = 0;
    // Millihenry: 1000 times the reported henry value.
    virtual double getWindingInductance() const = 0;
    virtual double getWindingResistance() const = 0;
  };

  class ThermalModelInfo {
   public:
    virtual ~ThermalModelInfo() = default;
    virtual double getActuatorTemperatureValue() const = 0;
    virtual double getHousingThermalResistance() const = 0;
    virtual double getHousingThermalTimeConstant() const = 0;
    virtual double getModelStartPercentage() const = 0;
    virtual MotorDriverEnums::TemperatureSource getTemperatureSource() const = 0;
    virtual double getWindingThermalResistance() const = 0;
    virtual double getWindingThermalTimeConstant() const = 0;
  };

  // The references returned below are borrowed: the caller never deletes them, and how long they
  // stay valid is up to the implementation.
  virtual ~MotorDriverInfo() = default;
  virtual const BoardCalibrationInfo& getBoardCalibrationInfo() const = 0;
  virtual const BoardInfo& getBoardInfo() const = 0;
  virtual const ControllerInfo& getControllerInfo() const = 0;
  virtual const EncoderInfo& getEncoderInfo() const = 0;
  virtual const GearTrainInfo& getGearTrainInfo() const = 0;
  virtual const MotorInfo& getMotorInfo() const = 0;
  virtual const ThermalModelInfo& getThermalModelInfo() const = 0;
};

}  // namespace vaxo::core::messages
