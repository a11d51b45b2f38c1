/*
 * Gathers the motor-driver enums as aliases inside one struct, so MotorDriverEnums::EncoderPort
 * and enums::EncoderPort are the same type and the operations of model_enum.hpp, such as toString
 * and fromProtocol, take either spelling without a conversion.
 */
#pragma once
// The motor-driver enums of the message model under their holder's name.

#include "core/messages/model_enum.hpp"

namespace vaxo::core::messages {

struct MotorDriverEnums {
  MotorDriverEnums() = delete;

  using EncoderCalibrationType = enums::EncoderCalibrationType;
  using EncoderDirection = enums::EncoderDirection;
  using EncoderInitializationType = enums::EncoderInitializationType;
  using EncoderPort = enums::EncoderPort;
  using EncoderType = enums::EncoderType;
  using HallOffset = enums::HallOffset;
  using HallOrder = enums::HallOrder;
  using MotorControlMode = enums::MotorControlMode;
  using TemperatureSource = enums::TemperatureSource;
  using TorqueSource = enums::TorqueSource;
  using WindingOrder = enums::WindingOrder;
};

}  // namespace vaxo::core::messages
