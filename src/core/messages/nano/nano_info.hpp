#pragma once
// The zero-copy info view: a feedback view (nano_feedback.hpp) with the
// info parts of the root message: identity texts, firmware, network,
// settings (name, IMU, safety limits, gains), motor-driver configuration and
// the calibration flags of the remote services. Reads never fail.
//
// NanoInfo() owns a root message and decodes datagram after datagram into
// it; NanoInfo(root) wraps a reply that its creator keeps alive at least as
// long as the view (and decodes nothing itself). One thread at a time.

#include <vector>

#include "core/messages/info.hpp"
#include "core/messages/nano/nano_feedback.hpp"
#include "core/messages/nano/nano_motor_driver.hpp"

namespace vaxo::core::messages::nano {

class NanoNetworkInfo final : public BaseNanoNetworkInfo {
 public:
  using BaseNanoNetworkInfo::BaseNanoNetworkInfo;
  // Nothing without first_distal_id; else it, then more_distal_ids in order.
  void getDistalIdsInto(std::vector<vaxo::util::UniqueIdentifier>& list) const override;
};

// Position limits in radians, NaN when absent or without offset.
class NanoSafetyLimits final : public BaseNanoSafetyLimits {
 public:
  using BaseNanoSafetyLimits::BaseNanoSafetyLimits;
  double getMaxPosition() const override;
  double getMinPosition() const override;
};

class NanoInfo final : public NanoFeedback, public Info {
 public:
  // Over a root message of its own.
  NanoInfo();
  // Over the caller's complete root message.
  explicit NanoInfo(RootMessage& root);

  std::string_view getFamily() const override;
  const NanoFirmwareInfo& getFirmwareInfo() const override { return firmwareInfo_; }
  const NanoGainFeedback& getGains() const override { return gains_; }
  const NanoHardwareInfo& getHardwareInfo() const override { return hardwareInfo_; }
  const NanoImuInfo& getImuInfo() const override { return imuInfo_; }
  const NanoMotorDriver& getMotorDriverInfo() const override { return motorDriverInfo_; }
  std::string_view getName() const override;
  const NanoNetworkInfo& getNetworkInfo() const override { return networkInfo_; }
  std::int32_t getNumErrors() const override;
  const NanoRemoteServices& getRemoteServices() const override { return remoteServices_; }
  const NanoSafetyLimits& getSafetyLimits() const override { return safetyLimits_; }

 private:
  explicit NanoInfo(RootMessage* root);

  NanoMotorDriver motorDriverInfo_;
  NanoHardwareInfo hardwareInfo_;
  NanoFirmwareInfo firmwareInfo_;
  NanoNetworkInfo networkInfo_;
  NanoSafetyLimits safetyLimits_;
  NanoRemoteServices remoteServices_;
  NanoImuInfo imuInfo_;
  NanoGainFeedback gains_;
};

}  // namespace vaxo::core::messages::nano
