#pragma once
// The motor-driver configuration a module reports in settings.motor_driver,
// with the gear train of settings.actuator, read in place through
// MotorDriverInfo. Part views are bound once; no presence of the parts is
// tested: an absent part reads as a cleared one (NaN, Unknown).

#include <optional>
#include <string>

#include "core/messages/motor_driver_info.hpp"
#include "core/messages/nano/nano_views.hpp"
#include "core/messages/nano/root_message_wrapper.hpp"

namespace vaxo::core::messages::nano {

class NanoControllerInfo final : public BaseNanoControllerInfo {
 public:
  explicit NanoControllerInfo(const protocol::protos::motordriver::Controller& controller) noexcept
      : BaseNanoControllerInfo(controller), focIdGains_(controller.getFocIdGains()), focIqGains_(controller.getFocIqGains()) {}
  const MotorDriverInfo::FocGainsInfo& getFocIdGains() const override { return focIdGains_; }
  const MotorDriverInfo::FocGainsInfo& getFocIqGains() const override { return focIqGains_; }

 private:
  NanoFocGainsInfo focIdGains_;  // current-d loop
  NanoFocGainsInfo focIqGains_;  // current-q loop
};

class NanoEncoderInfo final : public BaseNanoEncoderInfo {
 public:
  explicit NanoEncoderInfo(const protocol::protos::motordriver::Encoders& encoders) noexcept;
  const MotorDriverInfo::EncoderConfigInfo& getA1() const override { return a1_; }
  const MotorDriverInfo::EncoderConfigInfo& getA2() const override { return a2_; }
  const MotorDriverInfo::EncoderConfigInfo& getB1() const override { return b1_; }
  const MotorDriverInfo::EncoderConfigInfo& getB2() const override { return b2_; }
  const MotorDriverInfo::EncoderConfigInfo& getHalls() const override { return halls_; }

 private:
  NanoEncoderConfigInfo halls_;
  NanoEncoderConfigInfo a1_;
  NanoEncoderConfigInfo a2_;
  NanoEncoderConfigInfo b1_;
  NanoEncoderConfigInfo b2_;
};

class NanoMotorDriver final : public RootMessageWrapper, public MotorDriverInfo {
 public:
  // Over a complete root message that outlives the view.
  explicit NanoMotorDriver(RootMessage& root);

  // The error text of a reply that reports a rejected configuration:
  // "Failed to set the desired configuration" and, per reason in
  // config_errors, a line break, "* " and the reason. Nothing for an absent
  // reply, a reply without settings.motor_driver.config_success, or one whose
  // config_success is true. Only reads.
  static std::optional<std::string> tryGetConfigError(const RootMessage* reply);
  // The same text for a line written for a person: each reason shown by
  // vaxo::util::shown, so that a module's line feed shows as \n within its
  // reason instead of starting a line of its own.
  static std::optional<std::string> tryGetShownConfigError(const RootMessage* reply);
  // Whether the reply refuses the configuration: settings.motor_driver's
  // config_success present and false, whatever reasons come with it. The
  // replies that tryGetConfigError gives a text for.
  static bool refusesConfiguration(const RootMessage* reply) noexcept;

  const BoardCalibrationInfo& getBoardCalibrationInfo() const override { return boardCalibrationInfo_; }
  const BoardInfo& getBoardInfo() const override { return boardInfo_; }
  const ControllerInfo& getControllerInfo() const override { return controllerInfo_; }
  const EncoderInfo& getEncoderInfo() const override { return encoderInfo_; }
  const GearTrainInfo& getGearTrainInfo() const override { return gearTrainInfo_; }
  const MotorInfo& getMotorInfo() const override { return motorInfo_; }
  const ThermalModelInfo& getThermalModelInfo() const override { return thermalModelInfo_; }

 private:
  // The error text of tryGetConfigError, each reason added by append.
  static std::optional<std::string> tryGetConfigError(const RootMessage* reply,
                                                      void (*append)(std::string&, std::string_view));
  // Appends one reason to the text being built: as the module sent it, or shown.
  static void appendReason(std::string& text, std::string_view reason);
  static void appendShownReason(std::string& text, std::string_view reason);

  const protocol::protos::motordriver::MotorDriver& motorDriver_;
  NanoThermalModelInfo thermalModelInfo_;
  NanoControllerInfo controllerInfo_;
  NanoBoardInfo boardInfo_;
  NanoBoardCalibrationInfo boardCalibrationInfo_;
  NanoGearTrainInfo gearTrainInfo_;
  NanoMotorInfo motorInfo_;
  NanoEncoderInfo encoderInfo_;
};

}  // namespace vaxo::core::messages::nano
