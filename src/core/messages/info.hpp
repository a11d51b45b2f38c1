#pragma once
// One module's answer to an info request: everything a Feedback holds, plus
// its identity, configuration and network parts. Texts the module did not
// send read as ""; numbers as NaN (0 for the error count).

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/messages/feedback.hpp"
#include "core/messages/model_enum.hpp"
#include "core/messages/motor_driver_info.hpp"
#include "util/ip_address.hpp"
#include "util/mac_address.hpp"
#include "util/unique_identifier.hpp"

namespace vaxo::core::messages {

class Info : public virtual Feedback {
 public:
  class FirmwareInfo {
   public:
    using FirmwareMode = enums::FirmwareMode;

    virtual ~FirmwareInfo() = default;
    virtual std::string_view getApplicationHash() const = 0;
    virtual std::string_view getBootloaderHash() const = 0;
    virtual FirmwareMode getMode() const = 0;
    virtual std::string_view getRevision() const = 0;
    virtual std::string_view getType() const = 0;
  };

  class HardwareInfo {
   public:
    virtual ~HardwareInfo() = default;
    virtual std::string_view getElectricalRevision() const = 0;
    virtual std::string_view getElectricalType() const = 0;
    virtual std::string_view getMechanicalRevision() const = 0;
    virtual std::string_view getMechanicalType() const = 0;
    virtual std::string_view getSerialNumber() const = 0;
  };

  class ImuInfo {
   public:
    virtual ~ImuInfo() = default;
    virtual bool isAccelIncludesGravity() const = 0;
    // Whether the module reported that setting at all.
    virtual bool isAccelIncludesGravityAvailable() const = 0;
  };

  class NetworkInfo {
   public:
    virtual ~NetworkInfo() = default;
    virtual vaxo::util::IpAddress getAddress() const = 0;
    virtual IpAddressMode getAddressMode() const = 0;
    // Empties the list, then appends the modules further down the chain.
    virtual void getDistalIdsInto(std::vector<vaxo::util::UniqueIdentifier>& list) const = 0;
    virtual vaxo::util::IpAddress getGateway() const = 0;
    // FF:FF:FF:FF:FF:FF when not reported (or reported invalid).
    virtual vaxo::util::MacAddress getMacAddress() const = 0;
    // The neighbour up the chain; value 0 when not reported.
    virtual vaxo::util::UniqueIdentifier getProximalId() const = 0;
    virtual vaxo::util::IpAddress getSubnetMask() const = 0;
  };

  class RemoteServices {
   public:
    virtual ~RemoteServices() = default;
    virtual bool isOffsetDeflection() const = 0;
    virtual bool isOffsetEncoders() const = 0;
    virtual bool isSetEffort() const = 0;
    virtual bool isSetEncoders() const = 0;
  };

  // Positions in radians.
  class SafetyLimits {
   public:
    virtual ~SafetyLimits() = default;
    virtual double getMaxEffort() const = 0;
    virtual double getMaxPosition() const = 0;
    virtual PositionLimitStrategy getMaxPositionLimitStrategy() const = 0;
    virtual double getMaxVelocity() const = 0;
    virtual double getMinEffort() const = 0;
    virtual double getMinPosition() const = 0;
    virtual PositionLimitStrategy getMinPositionLimitStrategy() const = 0;
    virtual double getMinVelocity() const = 0;
  };

  virtual std::string_view getFamily() const = 0;
  virtual const FirmwareInfo& getFirmwareInfo() const = 0;
  virtual const Generated::GainFeedback& getGains() const = 0;
  virtual const HardwareInfo& getHardwareInfo() const = 0;
  virtual const ImuInfo& getImuInfo() const = 0;
  virtual const MotorDriverInfo& getMotorDriverInfo() const = 0;
  virtual std::string_view getName() const = 0;
  virtual const NetworkInfo& getNetworkInfo() const = 0;
  virtual std::int32_t getNumErrors() const = 0;
  virtual const RemoteServices& getRemoteServices() const = 0;
  virtual const SafetyLimits& getSafetyLimits() const = 0;
};

}  // namespace vaxo::core::messages
