#pragma once
// The motor-driver configuration document (read only): root motor_driver
// with the optional children motor, thermal_model, controller (with
// foc_iq_gains and foc_id_gains), encoders (with hall_switches, encoder_a1,
// encoder_a2, encoder_b1, encoder_b2), board, board_calibration and
// gear_train, every value an attribute. Every schema is strict; names match
// ignoring letter case; enum attributes take the protocol constant names
// exactly (any other text reads as no value).
//
// Each element reads into a record of optional values; toProtocol copies
// the present ones into the outgoing message, clearing nothing: doubles
// become the nearest float, doubles bound for integer fields are truncated
// and saturated, enums become their wire numbers (value_conversions.hpp).
// controller@mode is read and accepted with any text but not applied.
//
//   const auto record = XSchemaBase::readXml(MotorDriverFormat::MotorDriverXml::schema(), path);
//   record.toProtocol(message);
//
// Schemas are built on first use and shared by every thread; records and
// messages belong to the caller's thread.

#include "core/io/xml/util/x_schema.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "protocol/protos/motordriver/board_calibration.hpp"
#include "protocol/protos/motordriver/board_config.hpp"
#include "protocol/protos/motordriver/controller.hpp"
#include "protocol/protos/motordriver/encoders.hpp"
#include "protocol/protos/motordriver/motor.hpp"
#include "protocol/protos/motordriver/thermal_model.hpp"
#include "protocol/protos/settings/actuator.hpp"
#include "wirelet/proto_enum.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vaxo::core::io::xml::motordriver {

struct MotorDriverFormat {
  using Enum = const wirelet::ProtoEnum*;

  struct MotorXml {
    std::optional<std::int32_t> polePairs;
    std::optional<double> speedConstant;
    std::optional<double> torqueConstant;
    std::optional<double> maxMotorSpeed;
    std::optional<double> windingResistance;
    std::optional<double> windingInductance;
    std::optional<double> maxWindingCurrent;
    std::optional<double> maxWindingTemperature;
    std::optional<double> torqueTempConstant;
    std::optional<double> velocityTempConstant;
    std::optional<double> rotorInertia;

    static const util::XSchema<MotorXml>& schema();
    void toProtocol(protocol::protos::motordriver::Motor& motor) const;
    bool equals(const MotorXml& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
  };

  struct GearTrainXml {
    std::optional<std::int32_t> gearRatioNumerator;
    std::optional<std::int32_t> gearRatioDenominator;
    std::optional<double> efficiency;
    std::optional<double> maxOutputTorque;

    static const util::XSchema<GearTrainXml>& schema();
    void toProtocol(protocol::protos::settings::GearTrain& gearTrain) const;
    bool equals(const GearTrainXml& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
  };

  struct ThermalModelXml {
    std::optional<double> housingThermalResistance;
    std::optional<double> windingThermalResistance;
    std::optional<double> housingThermalTimeConst;
    std::optional<double> windingThermalTimeConst;
    std::optional<Enum> temperatureSource;  // ThermalModelTemperatureSource
    std::optional<double> userValue;
    std::optional<double> modelStartPercentage;

    static const util::XSchema<ThermalModelXml>& schema();
    void toProtocol(protocol::protos::motordriver::ThermalModel& thermalModel) const;
    bool equals(const ThermalModelXml& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
  };

  struct BoardCalibrationXml {
    std::optional<double> offsetIa;
    std::optional<double> offsetIb;
    std::optional<double> offsetIc;
    std::optional<double> offsetIBus;
    std::optional<double> offsetVa;
    std::optional<double> offsetVb;
    std::optional<double> offsetVc;

    static const util::XSchema<BoardCalibrationXml>& schema();
    void toProtocol(protocol::protos::motordriver::BoardCalibration& calibration) const;
    bool equals(const BoardCalibrationXml& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
  };

  struct BoardXml {
    std::optional<double> minDutyCycle;
    std::optional<double> maxDutyCycle;
    std::optional<double> maxBoardCurrent;
    std::optional<double> switchingFrequency;
    std::optional<double> currentSenseThresholdVds;
    std::optional<double> currentSenseThresholdWinding;
    std::optional<double> currentSenseGain;
    std::optional<double> currentFilterSize;
    std::optional<std::int32_t> controlDivider;
    std::optional<Enum> windingOrder;  // WindingOrder
    std::optional<Enum> hallOrder;     // HallOrder
    std::optional<Enum> hallOffset;    // HallOffset

    static const util::XSchema<BoardXml>& schema();
    void toProtocol(protocol::protos::motordriver::BoardConfig& board) const;
    bool equals(const BoardXml& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
  };

  struct FocGainsXml {
    std::optional<double> k;
    std::optional<double> ki;
    std::optional<double> iClamp;

    static const util::XSchema<FocGainsXml>& schema();
    bool equals(const FocGainsXml& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
  };

  struct ControllerXml {
    std::optional<FocGainsXml> iqGains;
    std::optional<FocGainsXml> idGains;
    std::optional<double> overmodulation;
    std::optional<double> slewRateVoltage;
    std::optional<double> slewRateCurrent;
    std::optional<double> motorElectricalPowerLimit;
    std::optional<double> motorMechanicalPowerLimit;

    static const util::XSchema<ControllerXml>& schema();
    void toProtocol(protocol::protos::motordriver::Controller& controller) const;
    bool equals(const ControllerXml& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
  };

  struct EncoderConfigXml {
    std::optional<Enum> encoderType;      // EncoderType
    std::optional<Enum> calibrationType;  // EncoderCalibrationType
    std::optional<Enum> direction;        // EncoderDirection
    std::optional<bool> absolute;
    std::optional<double> ticksPerRevolution;
    std::optional<double> positionFilterSize;
    std::optional<double> velocityFilterSize;
    std::optional<double> calibrationOffset;

    static const util::XSchema<EncoderConfigXml>& schema();
    void toProtocol(protocol::protos::motordriver::EncoderConfig& encoder) const;
    bool equals(const EncoderConfigXml& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
  };

  struct EncodersXml {
    std::optional<Enum> motorEncoderPort;       // EncoderPort
    std::optional<Enum> outputEncoderPort;      // EncoderPort
    std::optional<Enum> deflectionEncoderPort;  // EncoderPort
    std::optional<Enum> torqueSource;           // TorqueSource
    std::optional<EncoderConfigXml> hallSwitches;
    std::optional<EncoderConfigXml> encoderA1;
    std::optional<EncoderConfigXml> encoderA2;
    std::optional<EncoderConfigXml> encoderB1;
    std::optional<EncoderConfigXml> encoderB2;

    static const util::XSchema<EncodersXml>& schema();
    void toProtocol(protocol::protos::motordriver::Encoders& encoders) const;
    bool equals(const EncodersXml& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
  };

  struct MotorDriverXml {
    std::optional<MotorXml> motor;
    std::optional<ThermalModelXml> thermalModel;
    std::optional<ControllerXml> controller;
    std::optional<EncodersXml> encoders;
    std::optional<BoardXml> board;
    std::optional<BoardCalibrationXml> boardCalibration;
    std::optional<GearTrainXml> gearTrain;

    static const util::XSchema<MotorDriverXml>& schema();
    // Marks settings.motor_driver present, fills the parts of the present
    // children (the gear train into settings.actuator.gear_train) and
    // returns the message.
    protocol::protos::core::RootMessage& toProtocol(protocol::protos::core::RootMessage& message) const;
    bool equals(const MotorDriverXml& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
  };
};

}  // namespace vaxo::core::io::xml::motordriver
