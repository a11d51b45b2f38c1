#include "gui/tools/cli/imitation/imitation_cli.hpp"

#include <fmt/format.h>

#include <random>
#include <utility>

#include "core/device/imitation_device.hpp"
#include "core/device/imitation_device_wrapper.hpp"
#include "core/device/network/udp_device_server.hpp"
#include "core/device/reply_limits.hpp"
#include "core/io/yaml/file_location.hpp"
#include "core/io/yaml/robot_config.hpp"
#include "gui/tools/cli/parser/options.hpp"
#include "gui/tools/config/util/return_code_error.hpp"
#include "gui/tools/exit_hook.hpp"
#include "util/errors.hpp"
#include "util/ip_address.hpp"
#include "util/prefs/preferences.hpp"
#include "util/shown.hpp"

namespace vaxo::gui::tools::cli::imitation {
namespace {

using config::util::ReturnCode;
using config::util::ReturnCodeError;

constexpr std::int32_t kNoSenderId = -1;
constexpr std::uint32_t kLoopback = 0x7F000001;

// Code points of a name shown in an error about it.
constexpr std::size_t kShownCodePoints = 40;

// Names and families are the user's or a file's text: shown by the one rule
// for outside texts in a line, control characters escaped.
using vaxo::util::shown;

// The start of a name too long to print whole, marked as cut.
std::string shortened(std::string_view text) {
  std::size_t end = 0;
  for (std::size_t points = 0; end < text.size() && points < kShownCodePoints; ++points) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) ++end;
  }
  return end < text.size() ? shown(text.substr(0, end)) + "..." : shown(text);
}

// "[a, b]"
std::string listText(const std::vector<std::string>& items) {
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (const auto& item : items) texts.push_back(shown(item));
  return "[" + fmt::format("{}", fmt::join(texts, ", ")) + "]";
}

// Lower-case hexadecimal of the 32 bits, no leading zeros.
std::string idText(std::int32_t id) { return fmt::format("{:x}", static_cast<std::uint32_t>(id)); }

std::int32_t randomId() {
  std::random_device seed;
  std::mt19937 random(seed());
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(random()));
}

std::int32_t newSenderId() {
  std::int32_t id = randomId();
  // -1 reads back as "no id", which would make every run draw a new one.
  while (id == kNoSenderId) id = randomId();
  return id;
}

}  // namespace

ImitationCli::ImitationCli() : ImitationCli(&ImitationCli::readRobotConfig) {}

ImitationCli::ImitationCli(ConfigLoader loader) : loader_(std::move(loader)) {}

void ImitationCli::declareCommandOptions(parser::Options& o) {
  o.value({"-p", "--port"}, "Port on which the server should be reachable", port_);
  o.flag({"-local", "--localhost"}, "Runs the server in localhost mode", localhost_);
  o.value({"-cfg", "--config"}, "Path to input robot config .yaml file. Extracts family and name.", configFile_);
  o.list({"-f", "--family"}, "Device family", families_).split(",");
  o.list({"-n", "--name"}, "Device name(s) separated by ','", names_).split(",");
  o.value({"--senderid"}, "Unique sender id. Defaults to random.", senderId_);
}

ConfiguredModules ImitationCli::readRobotConfig(const std::filesystem::path& file) {
  const auto config =
      core::io::yaml::RobotConfig::parseURL(core::io::yaml::fileUrlOf(std::filesystem::absolute(file).native()));
  // Items that are not text (a number as a name) take their text form.
  ConfiguredModules modules;
  for (const auto& family : config.getFamilies()) modules.families.push_back(family.toString());
  for (const auto& name : config.getNames()) modules.names.push_back(name.toString());
  return modules;
}

std::int32_t ImitationCli::persistentSenderId() {
  auto preferences = vaxo::util::prefs::Preferences::forPackage(kPreferenceNode);
  std::int32_t stored = kNoSenderId;
  try {
    stored = preferences.getInt(kSenderIdKey, kNoSenderId);
  } catch (const vaxo::util::prefs::UnreadableStoreError& e) {
    // Not written over either: what it holds stays for a run that may read it.
    logger().printError("[Warning]: the sender id is not kept for the next run. " + std::string(e.what()));
    return newSenderId();
  }
  if (stored != kNoSenderId) {
    logger().printDebug("Found persistent sender id: " + idText(stored));
    return stored;
  }
  const std::int32_t id = newSenderId();
  logger().printDebug("Creating a unique persistent sender id: " + idText(id));
  try {
    preferences.putInt(kSenderIdKey, id);
  } catch (const vaxo::util::IoError& e) {
    // The modules can serve without a kept id; they only get a new one next run.
    logger().printError("[Warning]: the sender id is not kept for the next run. " + std::string(e.what()));
  }
  return id;
}

void ImitationCli::run() {
  // Before anything can start a thread: an end request then reaches the exit
  // hook's thread, not the receive that serves on this one.
  const ExitHook::BlockedEndSignals blocked;
  std::vector<std::string> configuredFamilies;
  std::vector<std::string> configuredNames;
  if (auto configured = loadFile(configFile_, loader_)) {
    configuredFamilies = std::move(configured->families);
    configuredNames = std::move(configured->names);
    logger().printVerbose("Found family in config: %s", listText(configuredFamilies));
    logger().printVerbose("Found names in config: %s", listText(configuredNames));
  }
  std::vector<std::string> families = std::move(configuredFamilies);
  if (families_ && !families_->empty()) {
    logger().printVerbose("Using specified family: %s", listText(*families_));
    families = *families_;
  }
  std::vector<std::string> names = std::move(configuredNames);
  if (names_ && !names_->empty()) {
    logger().printVerbose("Using specified names: %s", listText(*names_));
    names = *names_;
  }
  if (families.empty() || names.empty() || (families.size() != 1 && families.size() != names.size())) {
    throw ReturnCodeError("Invalid family/name combination. Add --help for more information.",
                          ReturnCode::NoDeviceSpecified);
  }
  // Refused before a module exists: the ones past the last sub-address could
  // never be reached, and a large configuration would otherwise take
  // gigabytes to build them.
  if (names.size() > core::device::ImitationDeviceWrapper::kMaxDevices) {
    throw ReturnCodeError(fmt::format("Too many devices: {} names, but sub-addresses reach at most {} devices",
                                      names.size(), core::device::ImitationDeviceWrapper::kMaxDevices),
                          ReturnCode::NoDeviceSpecified);
  }
  if (port_ < 0 || port_ > 65535) throw ReturnCodeError::error("port out of range:%d", port_);

  const std::int32_t senderId = senderId_ ? *senderId_ : persistentSenderId();
  logger().printVerbose("Using unique sender id: " + idText(senderId));

  const auto familyOf = [&](std::size_t i) -> const std::string& {
    return families.size() == 1 ? families.front() : families[i];
  };
  const vaxo::util::SocketAddress identity(vaxo::util::IpAddress::v4(kLoopback), 16665);
  core::device::ImitationDeviceWrapper::DeviceList devices;
  devices.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto device = core::device::ImitationDevice::forSocketAddress(identity);
    device->setFamily(familyOf(i)).setName(names[i]);
    // A module whose replies are longer than a lookup reads would start and
    // never be found, so it is refused before anything is served.
    using core::device::ReplyLimits;
    if (device->getIdentitySize() > ReplyLimits::kMaxIdentitySize) {
      throw ReturnCodeError(
          fmt::format("Name and family too long for a lookup reply: device {} ({} | {}), a name of {} bytes and a "
                      "family of {} bytes make replies of up to {} bytes, longer than the {} bytes a lookup reads",
                      i, shortened(familyOf(i)), shortened(names[i]), names[i].size(), familyOf(i).size(),
                      ReplyLimits::longestReply(device->getIdentitySize()), ReplyLimits::kMaxDatagram),
          ReturnCode::NoDeviceSpecified);
    }
    devices.push_back(std::move(device));
  }
  logger().printInfo("Creating devices:");
  for (std::size_t i = 0; i < names.size(); ++i) logger().printInfo("* %s | %s", shown(familyOf(i)), shown(names[i]));

  core::device::ImitationDeviceWrapper endpoint;
  endpoint.setSenderIdBase(static_cast<std::int64_t>(static_cast<std::uint32_t>(senderId) & 0x7FFFFFFFU));
  endpoint.setDevices(std::move(devices));

  std::optional<vaxo::util::IpAddress> bindAddress;
  if (localhost_) {
    logger().printInfo("Starting server in local mode. Add 127.0.0.1:" + std::to_string(port_) + " to the lookup.");
    bindAddress = vaxo::util::IpAddress::v4(kLoopback);
  }
  core::device::network::UdpDeviceServer server(bindAddress, static_cast<std::uint16_t>(port_), endpoint);
  ExitHook hook([&] {
    logger().printInfo("Closing server");
    server.close();
  });
  server.run();
}

}  // namespace vaxo::gui::tools::cli::imitation
