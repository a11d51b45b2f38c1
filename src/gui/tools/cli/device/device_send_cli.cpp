#include "gui/tools/cli/device/device_send_cli.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "core/io/xml/gains/group_gain_reader.hpp"
#include "core/io/xml/gains/xml_document_utils.hpp"
#include "core/io/xml/motordriver/motor_driver_format.hpp"
#include "core/io/xml/safety/safety_params_format.hpp"
#include "core/io/xml/util/x_schema.hpp"
#include "gui/tools/cli/parser/options.hpp"
#include "gui/tools/config/util/return_code_error.hpp"
#include "util/errors.hpp"
#include "util/shown.hpp"
#include "util/silencer.hpp"
#include "wirelet/proto_errors.hpp"

namespace vaxo::gui::tools::cli::device {
namespace {

namespace fs = std::filesystem;
using config::util::ReturnCodeError;
using core::io::xml::motordriver::MotorDriverFormat;
using core::io::xml::safety::SafetyParamsFormat;
using core::io::xml::util::XSchemaBase;

constexpr std::chrono::milliseconds kResetPause{100};

[[noreturn]] void readFailed(const fs::path& file, int error) {
  throw vaxo::util::IoError("Could not read " + vaxo::util::shown(file.native()) + ": " + std::strerror(error));
}

// The safety document as the fill reads it: each group as the file holds it.
SafetyParameters safetyOf(const SafetyParamsFormat::GroupSafetyParams& document) {
  SafetyParameters safety;
  if (const auto& position = document.position) {
    safety.position = SafetyParameters::Position{position->minLimit, position->maxLimit, position->strategy};
  }
  const auto limits = [](const std::optional<SafetyParamsFormat::Limits>& limits) {
    return limits ? std::optional(SafetyParameters::Limits{limits->minLimit, limits->maxLimit}) : std::nullopt;
  };
  safety.velocity = limits(document.velocity);
  safety.effort = limits(document.effort);
  if (document.mStop) safety.mStop = SafetyParameters::MotionStop{document.mStop->strategy};
  return safety;
}

}  // namespace

void DeviceSendCli::declareCommandOptions(parser::Options& o) {
  o.value({"-md", "--motor-driver"}, "Adds the contents of a motor driver xml file to the outgoing message.",
          motorDriverXml_);
  o.value({"-ga", "--gains"},
          "Adds the contents of a gains xml file to the outgoing message. Files with multi-device contents require "
          "a matching number of targets.",
          gainsXml_);
  o.value({"-sp", "--safety-params"},
          "Adds the contents of a safety parameters xml file to the outgoing message. Files with multi-device "
          "contents require a matching number of targets.",
          safetyParamsXml_);
  o.value({"-ml", "--mobile-layout"}, "Sends the contents of a mobile layout file to the outgoing message.",
          mobileLayoutJson_);
  o.flag({"--persist"}, "Adds a persist command to the outgoing message.", persist_);
  o.flag({"--reset"}, "Commands the devices to reset. Sent separately after all other commands.", reset_);
  o.add(deviceLookup_);
  o.add(command_);
}

std::vector<std::byte> DeviceSendCli::loadMobileLayout(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) readFailed(file, errno);
  std::vector<std::byte> bytes;
  // One byte beyond the limit tells a file that is too large without reading all of it.
  bytes.resize(kMaxDatagramBytes + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) readFailed(file, errno);
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kMaxDatagramBytes) {
    throw ReturnCodeError::error("The mobile layout %s is larger than one message can carry (%d bytes).",
                                 vaxo::util::shown(file.native()), static_cast<long long>(kMaxDatagramBytes));
  }
  return bytes;
}

core::io::xml::gains::GroupGainReader DeviceSendCli::loadGains(const fs::path& file) {
  // A fresh builder per file: nothing of one parse reaches the next.
  core::io::xml::gains::XmlDocument document = core::io::xml::gains::XmlDocumentUtils::createDocumentBuilder().parse(file);
  return core::io::xml::gains::GroupGainReader(document);
}

void DeviceSendCli::run() {
  deviceLookup_.setLogger(logger());
  command_.setLogger(logger());

  const auto motorDriver = loadFile(motorDriverXml_, [](const fs::path& file) {
    return XSchemaBase::readXml(MotorDriverFormat::MotorDriverXml::schema(), file);
  });
  const auto safetyParams = loadFile(safetyParamsXml_, [](const fs::path& file) {
    return safetyOf(XSchemaBase::readXml(SafetyParamsFormat::GroupSafetyParams::schema(), file));
  });
  const auto gains = loadFile(gainsXml_, [](const fs::path& file) { return loadGains(file); });
  const std::optional<std::vector<std::byte>> layout =
      loadFile(mobileLayoutJson_, [](const fs::path& file) { return loadMobileLayout(file); });

  const std::vector<core::ipc::network::DeviceAddress>& targets = deviceLookup_.getDevices();

  OutgoingMessages outgoing(targets.size());
  if (motorDriver) fillMotorDriver(outgoing.messages(), *motorDriver);
  if (safetyParams) fillSafetyParams(outgoing.messages(), *safetyParams);
  if (gains) fillGains(outgoing.messages(), *gains);
  if (layout) fillMobileLayout(outgoing.messages(), *layout);
  if (persist_) fillPersist(outgoing.messages());
  checkFrameSizes(outgoing.messages(), targets);

  std::size_t failed = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // Every target is addressed; the outcome waits for the end of the run.
    // An answer that does not decode is that module's failure, like no
    // answer at all; only the socket's own errors end the run here.
    try {
      if (!command_.send(targets[i], outgoing.messages()[i]) || command_.lastAnswerHadErrors()) ++failed;
    } catch (const wirelet::InvalidProtocolBufferException& e) {
      logger().printError("Invalid reply from %s: %s", targets[i].toString(), std::string(e.what()));
      ++failed;
    }
  }
  if (reset_) {
    vaxo::util::Silencer::sleep(kResetPause);
    command_.sendReset(targets);
  }
  if (failed > 0) {
    throw ReturnCodeError::error("%d of %d devices did not take the configuration.", static_cast<long long>(failed),
                                 static_cast<long long>(targets.size()));
  }
}

}  // namespace vaxo::gui::tools::cli::device
