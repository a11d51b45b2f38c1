#pragma once
// vaxo imitation: turns the process into a simulator. One simulated module
// per configured name (families from --family, names from --name, either
// list else from the robot configuration file), all behind one UDP endpoint
// on --port (wildcard address, or 127.0.0.1 with --localhost) and told apart
// by sub-address in creation order. Serves until SIGINT or SIGTERM, then
// ends with exit code 0.
//
// Refused with exit code 2 before anything is served: more names than
// sub-addresses can reach (16382), and a name or family so long that the
// module's replies could be longer than the 1500 bytes a lookup reads (the
// error names the device, the lengths and the limit). A rename over the
// network that would pass that limit is not applied and is reported on
// standard error.
// Names and families are printed with their control characters escaped
// (vaxo::util::shown); the modules keep them as given.
//
// Module i carries the sender id (base & 0x7FFFFFFF) | i << 32, the base
// being --senderid or the per-user preference UNIQUE_SENDER_ID (created at
// random on the first run, stored atomically, reused by later runs).
//
//   vaxo imitation -n J1,J2,J3 -f Arm --localhost -p 17000

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/tools/cli/parser/command.hpp"
#include "gui/tools/config/mixin/base_cli.hpp"

namespace vaxo::gui::tools::cli::imitation {

// The two lists a simulator takes from a robot configuration file.
struct ConfiguredModules {
  std::vector<std::string> families;
  std::vector<std::string> names;
};

class ImitationCli final : public config::mixin::BaseCli {
 public:
  static constexpr parser::CommandInfo kInfo{"imitation", "creates imitation devices that show up on the network."};
  // The preference node and key of the persistent sender id.
  static constexpr std::string_view kPreferenceNode = "vaxo.gui.tools.cli.imitation";
  static constexpr std::string_view kSenderIdKey = "UNIQUE_SENDER_ID";

  using ConfigLoader = std::function<ConfiguredModules(const std::filesystem::path&)>;

  // Reads configuration files with readRobotConfig.
  ImitationCli();
  explicit ImitationCli(ConfigLoader loader);

  // The stored id, or a new random one (never -1, which stands for none)
  // that is stored first.
  std::int32_t persistentSenderId();

  // The families and names of a robot configuration file, read as it is
  // written (paths unresolved, nothing validated); its errors pass through.
  static ConfiguredModules readRobotConfig(const std::filesystem::path& file);

 protected:
  void declareCommandOptions(parser::Options& options) override;
  void run() override;

 private:
  ConfigLoader loader_;
  std::int32_t port_ = 16665;
  bool localhost_ = false;
  std::optional<std::filesystem::path> configFile_;
  std::optional<std::vector<std::string>> families_;
  std::optional<std::vector<std::string>> names_;
  std::optional<std::int32_t> senderId_;
};

}  // namespace vaxo::gui::tools::cli::imitation
