/*
 * Turns the YAML text of a robot configuration into a record, and compares, hashes and prints such
 * records. tryReadFile checks a path, makes it a file URL and calls parseURL, which reads the
 * bytes and gives them to parseDocument; that applies the version first and then the other
 * top-level entries through setProperty. The order matters because setProperty judges gated and
 * unknown keys by version_. Resolving the paths inside against the origin and validating follow in
 * tryReadFile only, so a record from parseURL has had neither. On the way, naming adds the file,
 * and the key where known, to the errors it catches.
 */
#include "core/io/yaml/robot_config.hpp"

#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "core/io/yaml/file_location.hpp"
#include "core/io/yaml/yaml_errors.hpp"
#include "core/io/yaml/yaml_loader.hpp"
#include "core/messages/double_text.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"
#include "util/shown.hpp"

namespace vaxo::core::io::yaml {
namespace {

using util::IllegalArgumentError;
using util::IllegalStateError;
using util::IoError;
using util::NullArgumentError;
using util::NumberFormatError;
using util::SemanticVersion;

constexpr std::int32_t kAbsentHash = 43;
// A configuration is a few kilobytes; this bounds what a wrong path can cost.
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

const std::string kUnknownVersion =
    "Encountered unknown field for an unknown version. Please specify the file version on the first line.";

std::string textOf(const YamlValue& value) { return util::shown(value.toString()); }

std::string orNull(const std::optional<std::string>& text) { return text ? *text : "null"; }

std::int32_t textHash(const std::optional<std::string>& text) {
  return text ? YamlValue(*text).hashCode() : kAbsentHash;
}

std::int32_t doubleHash(double value) {
  // Every NaN is reduced to one bit pattern, because sameDouble takes all NaNs as equal and equal
  // values must hash alike. The two halves are then folded: 1.0 has the bits 0x3ff0000000000000
  // and hashes to 0x3ff00000.
  const std::uint64_t bits = std::isnan(value) ? 0x7ff8000000000000ULL : std::bit_cast<std::uint64_t>(value);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits ^ (bits >> 32)));
}

// Equality for fields whose default is NaN: with a plain == two untouched records would differ.
// Otherwise the bits decide, so 0.0 and -0.0 are different here, in step with doubleHash.
bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::int32_t mix(std::int32_t hash, std::int32_t field) {
  // Computed unsigned, where overflow wraps; the same sum in int32_t would be undefined behaviour
  // once it overflows. mix(1, 43) is 59 + 43 = 102.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(hash) * 59U + static_cast<std::uint32_t>(field));
}

void warn(const std::string& line) { util::report::err(line + "\n"); }

// Text to a double: NaN, Inf, Infinity (any case, optionally signed), or
// [+-]digits[.digits][(e|E)[+-]digits] with white space around it.
double parseDouble(std::string_view text) {
  const std::string_view original = text;
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  const auto fail = [&]() -> double {
    throw NumberFormatError("For input string: \"" + util::shown(original) + "\"");
  };
  std::string lower;
  for (const char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "nan") return std::nan("");
  if (lower == "inf" || lower == "infinity" || lower == "+inf" || lower == "+infinity") return HUGE_VAL;
  if (lower == "-inf" || lower == "-infinity") return -HUGE_VAL;
  // The shape is checked by hand before strtod_l sees the text, since strtod also takes forms
  // refused here: "0x10" stops this scan at the x, with i at 1 of 4, and fails.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  const auto skipDigits = [&] {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      ++i;
      ++digits;
    }
  };
  skipDigits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    skipDigits();
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
  // "+" fail.
  if (digits == 0) return fail();
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    digits = 0;
    skipDigits();
    if (digits == 0) return fail();
  }
  if (i != text.size()) return fail();
  // Created once and kept for the life of the process. The C locale fixes "." as the decimal
  // point; under a locale that uses a comma, strtod would stop at the point and read 1.5 as 1.
  static const locale_t plain = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string number(text);
  return strtod_l(number.c_str(), nullptr, plain);
}

// The whole file at path; only regular files are read.
std::vector<std::byte> readFile(const std::string& path) {
  const auto failure = [&](const char* reason) { return IoError(util::shown(path) + " (" + reason + ")"); };
  // Non-blocking, so that a FIFO named by mistake cannot hold the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw failure(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  // The type is asked of the open descriptor, not of the path, so the answer belongs to the very
  // file that is read below.
  if (fstat(fd, &status) != 0) throw failure(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) throw failure("Is a directory");
  if (!S_ISREG(status.st_mode)) throw failure("Not a regular file");
  if (status.st_size > kMaxFileSize) throw failure("File too large");
  std::vector<std::byte> bytes;
  std::byte buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw failure(std::strerror(errno));
    }
    if (n == 0) return bytes;
    // st_size was a single look: a file may grow while it is read, and some regular files, such as
    // those in /proc, report size 0. Counting the bytes here holds the limit for them too; exactly
    // 64 MiB still passes.
    if (bytes.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(kMaxFileSize)) throw failure("File too large");
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

// Replaces the value of the first entry with this key, which keeps its position, or appends a new
// entry. That holds props_ at one entry per key, at the price of a linear search.
void putEntry(YamlMap& map, const std::string& key, YamlValue value) {
  for (YamlEntry& entry : map) {
    if (entry.key.isText() && entry.key.text() == key) {
      entry.value = std::move(value);
      return;
    }
  }
  map.push_back(YamlEntry{YamlValue(key), std::move(value)});
}

// The same kind of error with where it happened on a line of its own: the
// reader's text stays the first line, as callers and users know it.
template <class Body>
decltype(auto) naming(const std::string& where, Body&& body) {
  // Runs body and passes its result through. The kinds listed below are caught and thrown again as
  // a new object of the same kind; an exception of another kind leaves unchanged. Handlers are
  // tried from top to bottom, so one for a base class has to stand below those for its derived
  // classes.
  const auto with = [&](const std::exception& e) { return std::string(e.what()) + "\n  " + where; };
  try {
    return body();
  } catch (const NumberFormatError& e) {
    throw NumberFormatError(with(e));
  } catch (const NullArgumentError& e) {
    throw NullArgumentError(with(e));
  } catch (const IllegalArgumentError& e) {
    throw IllegalArgumentError(with(e));
  } catch (const IllegalStateError& e) {
    throw IllegalStateError(with(e));
  } catch (const YamlTypeError& e) {
    throw YamlTypeError(with(e));
  } catch (const YamlSyntaxError& e) {
    throw YamlSyntaxError(with(e));
  }
}

// A file location as its user knows it, for a line: the path of a file URL.
std::string fileNameOf(const std::string& location) {
  // Runs while an error text is being built, so a location that is not a proper file URL must not
  // raise an error of its own: it is shown as it came.
  try {
    return util::shown(filePathOf(location));
  } catch (const IllegalArgumentError&) {
    return util::shown(location);
  }
}

const std::string& textKey(const YamlValue& key, std::string_view where) {
  if (!key.isText()) {
    throw YamlTypeError(std::string(where) + " must be text, but found " + std::string(key.kindName()) + ": " +
                        util::shown(key.toString()));
  }
  return key.text();
}

}  // namespace

// ---- Plugin --------------------------------------------------------------

RobotConfig::Plugin::Plugin(YamlMap entries) {
  // The map holds each key once: its entries go in as they are, without a
  // search per key.
  props_.reserve(entries.size());
  for (YamlEntry& entry : entries) {
    const std::string& key = textKey(entry.key, "A plugin key");
    if (key == "name") name_ = asString(entry.value);
    if (key == "type") type_ = asString(entry.value);
    // Has to come last: key refers into entry, and name_ and type_ are read from its value, so
    // nothing may use the entry after this move.
    props_.push_back(std::move(entry));
  }
}

RobotConfig::Plugin& RobotConfig::Plugin::setProperty(const std::string& key, YamlValue value) {
  // The text copies are taken before value is moved into props_, which keeps them in step with the
  // map. A null name makes name_ absent while the map keeps a null entry.
  if (key == "name") name_ = asString(value);
  if (key == "type") type_ = asString(value);
  putEntry(props_, key, std::move(value));
  return *this;
}

std::string RobotConfig::Plugin::toString() const {
  return "RobotConfig.Plugin(name=" + orNull(name_) + ", type=" + orNull(type_) + ", props=" + mapText(props_) + ")";
}

bool operator==(const RobotConfig::Plugin& a, const RobotConfig::Plugin& b) {
  return a.name_ == b.name_ && a.type_ == b.type_ && mapsEqual(a.props_, b.props_);
}

std::int32_t RobotConfig::Plugin::hashCode() const {
  std::int32_t hash = 1;
  hash = mix(hash, textHash(name_));
  hash = mix(hash, textHash(type_));
  return mix(hash, mapHash(props_));
}

// ---- Loading -------------------------------------------------------------

RobotConfig RobotConfig::parseURL(std::optional<std::string_view> url) {
  if (!url) throw NullArgumentError("invalid input: null");
  const std::string location(*url);
  std::string path;
  try {
    path = filePathOf(location);
  } catch (const IllegalArgumentError& e) {
    throw IoError(std::string("Cannot read ") + util::shown(location) + ": " + e.what());
  }
  return parseDocument(readFile(path), location);
}

RobotConfig RobotConfig::parseDocument(std::span<const std::byte> bytes, const std::string& location) {
  const std::string file = "in " + fileNameOf(location);
  YamlValue document = naming(file, [&] { return YamlLoader::loadDocument(bytes); });
  // A file that is blank or holds only comments loads as null, and "{}" as an empty map. Both end
  // here, before the kind is tested.
  if (document.isNull() || (document.isMap() && document.map().empty())) {
    throw IoError("YAML file is empty: " + util::shown(location));
  }
  if (!document.isMap()) {
    naming(file, [&] {
      throw YamlTypeError("The document must be a map, but found " + std::string(document.kindName()) + ": " +
                          util::shown(document.toString()));
    });
  }
  YamlMap& entries = document.map();
  RobotConfig config;
  // The version decides how every other key is read, wherever it stands.
  if (const YamlValue* version = findEntry(entries, "version"); version != nullptr && !version->isNull()) {
    // Passed as a copy, and the loop below skips the key, so it is applied once. A null version is
    // not applied at all: version_ stays absent, and a key such as feedback_frequency then fails.
    naming(file + ", key 'version'", [&] { config.setProperty("version", *version); });
  }
  for (YamlEntry& entry : entries) {
    const std::string key = naming(file, [&] { return textKey(entry.key, "A top-level key"); });
    if (key == "version") continue;
    naming(file + ", key '" + util::shown(key) + "'", [&] { config.setProperty(key, std::move(entry.value)); });
  }
  config.setOrigin(location);
  return config;
}

RobotConfig RobotConfig::tryReadFile(const std::filesystem::path& path) {
  struct stat status {};
  // c_str() ends at the first NUL as stat sees it, so stat would judge a shorter path than the one
  // given.
  const bool hasNul = path.native().find('\0') != std::string::npos;
  if (hasNul || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    throw IllegalArgumentError("file is not a regular file");
  }
  std::string url;
  try {
    url = fileUrlOf(std::filesystem::absolute(path).native());
  } catch (const std::exception& e) {
    std::throw_with_nested(std::runtime_error(e.what()));
  }
  RobotConfig config = parseURL(url);
  naming("in " + fileNameOf(url), [&] {
    config.relativizePaths();
    config.validate();
  });
  return config;
}

void RobotConfig::setProperty(const std::string& key, YamlValue value) {
  static const std::string highest = HIGHEST_SUPPORTED_VERSION.toString();
  if (key == "version") {
    const SemanticVersion version(value.isNull() ? std::string("null") : value.toString());
    version_ = version;
    // With 1.1.0 as the highest version, 2.0.0 is refused, 1.2.0 is accepted with a warning and
    // makes unknown keys tolerable further down, and 1.0.0 passes silently.
    if (version.getMajor() > HIGHEST_SUPPORTED_VERSION.getMajor()) {
      throw IllegalArgumentError("This API supports robot config version '" + highest +
                                 "'. Please update your API to parse version '" + version.toString() + "' files.");
    }
    if (!HIGHEST_SUPPORTED_VERSION.isAtLeast(version.getMajor(), version.getMinor(), version.getPatch())) {
      warn("This API supports robot config version '" + highest + "'. Please upgrade your API to fully parse version '" +
           version.toString() + "'. Some features may not be available.");
    }
  } else if (key == "names") {
    names_ = asStringList(std::move(value));
  } else if (key == "families") {
    families_ = asStringList(std::move(value));
  } else if (key == "feedback_frequency") {
    requireMinimumVersion(VERSION_1_1_0);
    feedbackFrequency_ = asDouble(value);
  } else if (key == "command_lifetime") {
    requireMinimumVersion(VERSION_1_1_0);
    commandLifetime_ = asDouble(value);
  } else if (key == "kinml") {
    kinml_ = asString(value);
  } else if (key == "gains") {
    if (value.isNull()) {
      gains_.clear();
    } else if (value.isText()) {
      gains_.clear();
      // A lone file name becomes a map with the one key "default", so later steps meet a single
      // shape.
      gains_.push_back(YamlEntry{YamlValue("default"), std::move(value)});
    } else if (value.isMap()) {
      gains_ = std::move(value.map());
    } else {
      throw IllegalArgumentError("Expected file or list of named gains. Found: " + textOf(value));
    }
  } else if (key == "user_data") {
    if (value.isNull()) {
      // An empty map, not an absent one: "user_data:" without a value stays unequal to a file that
      // lacks the key.
      userData_ = YamlMap{};
    } else if (value.isMap()) {
      userData_ = std::move(value.map());
    } else {
      throw IllegalArgumentError("Expected list of key:value pairs. Found: " + textOf(value));
    }
  } else if (key == "plugins") {
    std::vector<YamlMap> maps = asMapList(std::move(value));
    std::vector<Plugin> plugins;
    plugins.reserve(maps.size());
    // Built aside and stored at the end: when a plugin has a key that is not text, the constructor
    // throws and plugins_ keeps its old content.
    for (YamlMap& map : maps) plugins.emplace_back(std::move(map));
    plugins_ = std::move(plugins);
  } else if (!version_) {
    throw IllegalStateError(kUnknownVersion);
  } else if (HIGHEST_SUPPORTED_VERSION.isAtLeast(version_->getMajor(), version_->getMinor(), version_->getPatch())) {
    // The file claims a format whose keys are all known here, such as 1.0.0, so an unknown key is
    // an error. A 1.2.0 file goes to the branch below, as the key may be a later addition.
    throw IllegalArgumentError("Encountered unsupported key '" + util::shown(key) + "' with value '" + textOf(value) + "'");
  } else {
    warn("Ignoring unknown field '" + util::shown(key) + "' with value '" + textOf(value) + "'");
  }
}

void RobotConfig::requireMinimumVersion(const SemanticVersion& required) const {
  // A gated key in a file without version cannot be judged at all.
  if (!version_) throw IllegalStateError(kUnknownVersion);
  if (!version_->isAtLeast(required.getMajor(), required.getMinor(), required.getPatch())) {
    throw IllegalArgumentError("The robot config file specifies version '" + version_->toString() +
                               "' but uses features that were introduced in '" + required.toString() + "'");
  }
}

// ---- Conversions ---------------------------------------------------------

std::optional<std::string> RobotConfig::asString(const YamlValue& value) {
  if (value.isNull()) return std::nullopt;
  return value.toString();
}

double RobotConfig::asDouble(const YamlValue& value) {
  if (value.isNumber()) return value.numberValue();
  // Text can still be a number: the loader's floats need a point, so 1e3 and NaN arrive as text,
  // and parseDouble reads them as 1000 and NaN. Null goes in as "null" and fails as a malformed
  // number.
  return parseDouble(value.isNull() ? std::string("null") : value.toString());
}

YamlList RobotConfig::asStringList(YamlValue value) {
  if (value.isText()) {
    YamlList list;
    list.push_back(std::move(value));
    return list;
  }
  if (value.isList()) return std::move(value.list());
  throw IllegalArgumentError("Expected string or list of strings");
}

std::vector<YamlMap> RobotConfig::asMapList(YamlValue value) {
  // Null gives no maps and a single map gives a list of one. A list must hold nothing but maps, so
  // a null item is refused as well.
  std::vector<YamlMap> maps;
  if (value.isNull()) return maps;
  if (value.isMap()) {
    maps.push_back(std::move(value.map()));
    return maps;
  }
  if (!value.isList()) throw IllegalArgumentError("Expected map or list of maps");
  for (const YamlValue& item : value.list()) {
    if (!item.isMap()) throw IllegalArgumentError("Expected list of maps, but found: " + std::string(item.kindName()));
  }
  maps.reserve(value.list().size());
  for (YamlValue& item : value.list()) maps.push_back(std::move(item.map()));
  return maps;
}

// ---- Paths and checks ----------------------------------------------------

std::optional<std::string> RobotConfig::relativize(std::string_view base, const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return filePathOf(resolveReference(base, *path));
}

RobotConfig& RobotConfig::relativizePaths() {
  // To be run once per record: the stored results are plain paths, and a second run would take
  // them for URI text, where a space is illegal and escapes are decoded again. When a gains entry
  // fails, kinml_ and the entries before it have already been changed.
  if (!origin_) throw NullArgumentError("origin: null");
  try {
    checkReference(*origin_);
  } catch (const IllegalArgumentError& e) {
    std::throw_with_nested(std::runtime_error(e.what()));
  }
  kinml_ = relativize(*origin_, kinml_);
  for (YamlEntry& entry : gains_) {
    if (entry.value.isNull()) continue;
    if (!entry.value.isText()) {
      throw YamlTypeError("A gains file must be text, but found " + std::string(entry.value.kindName()) + ": " +
                          util::shown(entry.value.toString()));
    }
    entry.value = YamlValue(*relativize(*origin_, entry.value.text()));
  }
  return *this;
}

// Matches VALID_STRUCT_FIELD_NAME by hand, ASCII only: "gain_1" passes, "1gain" and "gain-1" do
// not. The test for an empty key has to precede key[0].
bool RobotConfig::isValidKey(std::string_view key) {
  if (key.empty()) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(key[0])) return false;
  for (const char c : key.substr(1)) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Looks at the keys of this one map; maps nested in its values are not visited.
void RobotConfig::validateKeys(const YamlMap* map) {
  if (map == nullptr) return;
  for (const YamlEntry& entry : *map) {
    const std::string& key = textKey(entry.key, "A key");
    if (!isValidKey(key)) {
      throw IllegalArgumentError(
          "Keys must be alphanumeric with optional underscores and do not start with a number. Encountered invalid "
          "key '" +
          key + "'");
    }
  }
}

const RobotConfig& RobotConfig::validate() const {
  if (names_.empty()) throw IllegalArgumentError("Names must not be empty");
  if (families_.empty()) throw IllegalArgumentError("Families must not be empty");
  // With three names, one or three families pass and two do not.
  if (families_.size() != 1 && families_.size() != names_.size()) {
    throw IllegalArgumentError("Families must be singular or match the number of names");
  }
  if (!version_) throw IllegalArgumentError("Version must be set");
  validateKeys(&gains_);
  validateKeys(userData_ ? &*userData_ : nullptr);
  for (const Plugin& plugin : plugins_) validateKeys(&plugin.getProps());
  return *this;
}

// ---- Text, equality, hash ------------------------------------------------

std::string RobotConfig::toString() const {
  std::string out = "RobotConfig(origin=" + orNull(origin_);
  out += ", version=" + (version_ ? version_->toString() : std::string("null"));
  out += ", names=" + listText(names_);
  out += ", families=" + listText(families_);
  out += ", feedbackFrequency=" + messages::doubleToString(feedbackFrequency_);
  out += ", commandLifetime=" + messages::doubleToString(commandLifetime_);
  out += ", kinml=" + orNull(kinml_);
  out += ", gains=" + mapText(gains_);
  out += ", plugins=[";
  for (std::size_t i = 0; i < plugins_.size(); ++i) {
    if (i != 0) out += ", ";
    out += plugins_[i].toString();
  }
  out += "], userData=" + (userData_ ? mapText(*userData_) : std::string("null"));
  out += ")";
  return out;
}

bool operator==(const RobotConfig& a, const RobotConfig& b) {
  // Presence of the user data is compared before its content, so *b.userData_ is reached only when
  // both sides hold a map.
  return sameDouble(a.feedbackFrequency_, b.feedbackFrequency_) && sameDouble(a.commandLifetime_, b.commandLifetime_) &&
         a.origin_ == b.origin_ && a.version_ == b.version_ && a.names_ == b.names_ && a.families_ == b.families_ &&
         a.kinml_ == b.kinml_ && mapsEqual(a.gains_, b.gains_) && a.plugins_ == b.plugins_ &&
         a.userData_.has_value() == b.userData_.has_value() && (!a.userData_ || mapsEqual(*a.userData_, *b.userData_));
}

std::int32_t RobotConfig::hashCode() const {
  // Covers the same fields as operator==. A field that is hashed but not compared would let equal
  // records hash differently, so the two have to change together.
  std::int32_t hash = 1;
  hash = mix(hash, doubleHash(feedbackFrequency_));
  hash = mix(hash, doubleHash(commandLifetime_));
  hash = mix(hash, textHash(origin_));
  hash = mix(hash, version_ ? version_->hashCode() : kAbsentHash);
  hash = mix(hash, listHash(names_));
  hash = mix(hash, listHash(families_));
  hash = mix(hash, textHash(kinml_));
  hash = mix(hash, mapHash(gains_));
  // Folds the plugins in order, starting at 1: two with hashes a and b give 961 + 31a + b, and
  // none gives 1. Unsigned, so overflow wraps.
  std::uint32_t plugins = 1;
  for (const Plugin& plugin : plugins_) plugins = 31U * plugins + static_cast<std::uint32_t>(plugin.hashCode());
  hash = mix(hash, static_cast<std::int32_t>(plugins));
  return mix(hash, userData_ ? mapHash(*userData_) : kAbsentHash);
}

}  // namespace vaxo::core::io::yaml
