#pragma once
// The encoder configuration of a motor-driver port inside a root message's
// settings.motor_driver.encoders: A1, A2, B1 and B2 have one; any other port
// fails with IllegalArgumentError "Motor encoder must be one of: [a1,a2,b1,b2]".

#include "core/messages/motor_driver_enums.hpp"
#include "protocol/protos/core/root_message.hpp"

namespace vaxo::core::messages::nano {

// Reads only: no presence changes.
const protocol::protos::motordriver::EncoderConfig& getProtocolConfig(MotorDriverEnums::EncoderPort port,
                                                                        const protocol::protos::core::RootMessage& root);

// For writing: marks settings, settings.motor_driver, motor_driver.encoders
// and the port's configuration present, in that order. The port is checked
// first, so a refused port leaves the message as it was.
protocol::protos::motordriver::EncoderConfig& getMutableProtocolConfig(MotorDriverEnums::EncoderPort port,
                                                                        protocol::protos::core::RootMessage& root);

}  // namespace vaxo::core::messages::nano
