#pragma once
// The per-user preference store: one node per package, kept as a properties
// file at $XDG_CONFIG_HOME/vaxo/prefs/<package path>/prefs.properties
// ($HOME/.config when XDG_CONFIG_HOME is unset or not absolute), rewritten
// atomically on every put. A value written in one run is read in the next.
//
//   auto prefs = Preferences::forPackage("vaxo.gui.tools.cli.imitation");
//   int id = prefs.getInt("UNIQUE_SENDER_ID", -1);

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vaxo::core::util::prefs {

class DefaultPreferences {
 public:
  explicit DefaultPreferences(std::filesystem::path file) : file_(std::move(file)) {}

  // The stored decimal value, or fallback when absent or not a decimal int.
  std::int32_t getInt(std::string_view key, std::int32_t fallback) const;
  // Raises IoError when the store cannot be written.
  void putInt(std::string_view key, std::int32_t value);

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;  // the node's properties file
};

class Preferences {
 public:
  // The node "/" + package with "." replaced by "/".
  static DefaultPreferences forPackage(std::string_view package);
  // The store's root directory.
  static std::filesystem::path root();
};

}  // namespace vaxo::core::util::prefs
