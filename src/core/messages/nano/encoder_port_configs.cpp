/*
 * Maps an encoder port to its configuration inside a root message, once for reading and once for
 * writing. Both functions walk from the root down to the encoders and then switch on the port. The
 * reader can refuse a port within its switch, but the writer must refuse before it walks, because
 * the walk itself marks parts present.
 */
#include "core/messages/nano/encoder_port_configs.hpp"

#include "util/errors.hpp"

namespace vaxo::core::messages::nano {
namespace {

using Port = MotorDriverEnums::EncoderPort;

// Being noreturn, it lets the default case of the reading switch end without a return value.
[[noreturn]] void refuse() { throw vaxo::util::IllegalArgumentError("Motor encoder must be one of: [a1,a2,b1,b2]"); }

bool hasConfig(Port port) { return port == Port::A1 || port == Port::A2 || port == Port::B1 || port == Port::B2; }

}  // namespace

const protocol::protos::motordriver::EncoderConfig& getProtocolConfig(Port port,
                                                                        const protocol::protos::core::RootMessage& root) {
  const auto& encoders = root.getSettings().getMotorDriver().getEncoders();
  switch (port) {
    case Port::A1: return encoders.getEncoderA1Config();
    case Port::A2: return encoders.getEncoderA2Config();
    case Port::B1: return encoders.getEncoderB1Config();
    case Port::B2: return encoders.getEncoderB2Config();
    default: refuse();
  }
}

protocol::protos::motordriver::EncoderConfig& getMutableProtocolConfig(Port port,
                                                                        protocol::protos::core::RootMessage& root) {
  if (!hasConfig(port)) refuse();
  auto& encoders = root.getMutableSettings().getMutableMotorDriver().getMutableEncoders();
  switch (port) {
    case Port::A1: return encoders.getMutableEncoderA1Config();
    case Port::A2: return encoders.getMutableEncoderA2Config();
    case Port::B1: return encoders.getMutableEncoderB1Config();
    // Only B2 gets here, as hasConfig has turned the other ports away. A port added to hasConfig
    // but not to this switch would be given B2's configuration.
    default: return encoders.getMutableEncoderB2Config();
  }
}

}  // namespace vaxo::core::messages::nano
