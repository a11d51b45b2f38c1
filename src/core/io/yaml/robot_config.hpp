#pragma once
// A robot configuration file: one YAML document whose top-level map names
// the modules of a robot (names, families) and may add a feedback frequency,
// a command lifetime, a robot-description (kinml) file, gains files, plugin
// entries and free user data. The file carries its format version, which
// decides whether keys this reader does not know are errors or are skipped
// with a warning on the error stream.
//
// parseURL reads a file location into a record, paths as written and
// nothing validated; tryReadFile reads a filesystem path, resolves the paths
// inside against the file's folder and validates the record. Only file
// locations are opened, and only regular files. Every failure ends the load
// with an exception and returns nothing partial: NullArgumentError,
// IoError, YamlSyntaxError, YamlTypeError, IllegalArgumentError,
// IllegalStateError or NumberFormatError, each with the reader's text as its
// first line. Errors found in the file's contents add a second line naming
// the file and, for one entry's, the top-level key:
//   For input string: "abc"
//     in /robots/r1/config.yaml, key 'feedback_frequency'
//
// A record is a plain value, built by one thread and then only read.
//
//   RobotConfig config = RobotConfig::tryReadFile("/robots/r1/config.yaml");
//   config.getNames();   // [J1, J2, J3]

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/yaml/yaml_value.hpp"
#include "util/semantic_version.hpp"

namespace vaxo::core::io::yaml {

class RobotConfig {
 public:
  // One plugin entry: its "name" and "type" as text, and every entry of
  // the map, those two included, unchanged in props.
  class Plugin {
   public:
    Plugin() = default;
    // YamlTypeError for a key that is not text.
    explicit Plugin(YamlMap entries);

    Plugin& setProperty(const std::string& key, YamlValue value);
    Plugin& setName(const YamlValue& name) { return setProperty("name", name); }
    Plugin& setType(const YamlValue& type) { return setProperty("type", type); }

    const std::optional<std::string>& getName() const { return name_; }
    const std::optional<std::string>& getType() const { return type_; }
    const YamlMap& getProps() const { return props_; }

    // "RobotConfig.Plugin(name=" name ", type=" type ", props=" props ")"
    std::string toString() const;
    friend bool operator==(const Plugin& a, const Plugin& b);
    std::int32_t hashCode() const;

   private:
    std::optional<std::string> name_;
    std::optional<std::string> type_;
    YamlMap props_;  // keys are text, one entry per key
  };

  static constexpr std::string_view VALID_STRUCT_FIELD_NAME = "^[a-zA-Z_][a-zA-Z0-9_]*$";
  static constexpr util::SemanticVersion VERSION_1_0_0{1, 0, 0};
  // Introduced feedback_frequency and command_lifetime.
  static constexpr util::SemanticVersion VERSION_1_1_0{1, 1, 0};
  // The newest format this reader knows.
  static constexpr util::SemanticVersion HIGHEST_SUPPORTED_VERSION = VERSION_1_1_0;

  // A record with every field at its default.
  RobotConfig() = default;

  // Reads the file at a location ("file:///robots/r1/config.yaml").
  // NullArgumentError "invalid input: null" without one.
  static RobotConfig parseURL(std::optional<std::string_view> url);
  // Reads the bytes of a file as parseURL reads the file at location, which
  // becomes the origin; nothing is opened.
  static RobotConfig parseDocument(std::span<const std::byte> bytes, const std::string& location);
  // Reads a regular file, then relativizePaths() and validate().
  static RobotConfig tryReadFile(const std::filesystem::path& path);

  // Every key of the map (none when absent) must be text and isValidKey.
  static void validateKeys(const YamlMap* map);
  static bool isValidKey(std::string_view key);
  // path resolved against the location base, as an absolute filesystem
  // path; an absent path stays absent.
  static std::optional<std::string> relativize(std::string_view base, const std::optional<std::string>& path);

  // The conversions applied to the document's values. Lists and maps are
  // taken over, not copied, from a value passed as an rvalue.
  static std::optional<std::string> asString(const YamlValue& value);
  static double asDouble(const YamlValue& value);
  static YamlList asStringList(YamlValue value);
  static std::vector<YamlMap> asMapList(YamlValue value);

  // Applies one top-level entry of the document, taking its value over.
  void setProperty(const std::string& key, YamlValue value);
  // IllegalArgumentError unless the file's version is at least required.
  void requireMinimumVersion(const util::SemanticVersion& required) const;
  // kinml and every gains value made absolute against the origin.
  RobotConfig& relativizePaths();
  // The record's checks; changes nothing.
  const RobotConfig& validate() const;

  void setOrigin(std::string url) { origin_ = std::move(url); }
  const std::optional<std::string>& getOrigin() const { return origin_; }
  const std::optional<util::SemanticVersion>& getVersion() const { return version_; }
  const YamlList& getNames() const { return names_; }
  const YamlList& getFamilies() const { return families_; }
  double getFeedbackFrequency() const { return feedbackFrequency_; }
  double getCommandLifetime() const { return commandLifetime_; }
  const std::optional<std::string>& getKinml() const { return kinml_; }
  const YamlMap& getGains() const { return gains_; }
  const std::vector<Plugin>& getPlugins() const { return plugins_; }
  const std::optional<YamlMap>& getUserData() const { return userData_; }

  // "RobotConfig(origin=..., version=..., names=[...], ...)"
  std::string toString() const;
  friend bool operator==(const RobotConfig& a, const RobotConfig& b);
  std::int32_t hashCode() const;

 private:
  std::optional<std::string> origin_;  // the location's text
  std::optional<util::SemanticVersion> version_;
  YamlList names_;
  YamlList families_;
  double feedbackFrequency_ = std::numeric_limits<double>::quiet_NaN();
  double commandLifetime_ = std::numeric_limits<double>::quiet_NaN();
  std::optional<std::string> kinml_;
  YamlMap gains_;
  std::vector<Plugin> plugins_;
  std::optional<YamlMap> userData_;  // absent unless the file has user_data
};

}  // namespace vaxo::core::io::yaml
