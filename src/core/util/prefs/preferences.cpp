/*
 * Maps a package name to a properties file below the user's configuration directory and reads or
 * changes single integers in it. Nothing is cached: getInt parses the file on each call, and
 * putInt reads all entries, changes one key and writes the whole list back. A node with an empty
 * path has no store, so reads give the fallback and putInt throws.
 */
#include "core/util/prefs/preferences.hpp"

#include <charconv>
#include <fstream>
#include <iterator>

#include "core/util/atomic_file.hpp"
#include "core/util/environment.hpp"
#include "core/util/errors.hpp"
#include "core/util/properties_text.hpp"

namespace vaxo::core::util::prefs {
namespace {

PropertyList readNode(const std::filesystem::path& file) {
  if (file.empty()) return {};
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened, such as one not yet written, reads as no entries.
  if (!in) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    return parseProperties(bytes);
  } catch (const IllegalArgumentError&) {
    return {};  // a damaged store reads as empty rather than ending the command
  }
}

// The variable's value as an absolute directory, else none: a relative one
// would depend on where the command was started.
std::optional<std::filesystem::path> absoluteDirectory(std::string_view variable) {
  auto value = environment::get(variable);
  if (!value || value->empty() || !std::filesystem::path(*value).is_absolute()) return std::nullopt;
  return std::filesystem::path(*value);
}

}  // namespace

std::optional<std::filesystem::path> Preferences::root() {
  std::optional<std::filesystem::path> base = absoluteDirectory("XDG_CONFIG_HOME");
  // An unset, empty or relative XDG_CONFIG_HOME leads to HOME; if that does not qualify either,
  // there is no root.
  if (!base) {
    base = absoluteDirectory("HOME");
    if (!base) return std::nullopt;
    *base /= ".config";
  }
  return *base / "vaxo" / "prefs";
}

DefaultPreferences Preferences::forPackage(std::string_view package) {
  std::optional<std::filesystem::path> rootDirectory = root();
  if (!rootDirectory) return DefaultPreferences();
  std::filesystem::path node = *rootDirectory;
  std::size_t start = 0;
  while (start <= package.size()) {
    // min turns npos into the end of the text. For "a.b" the pieces are "a" and "b", and start
    // then reaches 4, past the size of 3. Empty pieces, as in "a..b", are skipped.
    const std::size_t dot = std::min(package.find('.', start), package.size());
    if (dot > start) node /= std::string(package.substr(start, dot - start));
    start = dot + 1;
  }
  return DefaultPreferences(node / "prefs.properties");
}

std::int32_t DefaultPreferences::getInt(std::string_view key, std::int32_t fallback) const {
  // There is no early exit, so the last of several equal keys decides, even when its value is
  // malformed and gives the fallback.
  std::int32_t result = fallback;
  for (const auto& [k, v] : readNode(file_)) {
    if (k != key) continue;
    std::int32_t parsed = 0;
    const char* end = v.data() + v.size();
    // from_chars takes no leading plus, so it is skipped here. "12x" stops before the end and
    // 2147483648 is out of range; both give the fallback.
    auto [ptr, ec] = std::from_chars(v.data() + (v.starts_with('+') ? 1 : 0), end, parsed);
    result = (ec == std::errc() && ptr == end && !v.empty()) ? parsed : fallback;
  }
  return result;
}

void DefaultPreferences::putInt(std::string_view key, std::int32_t value) {
  if (file_.empty()) throw IoError("No preference store: neither XDG_CONFIG_HOME nor HOME names a directory");
  PropertyList entries = readNode(file_);
  bool replaced = false;
  // Every duplicate of the key is rewritten, so getInt finds the new value whichever comes last.
  for (auto& [k, v] : entries) {
    if (k == key) {
      v = std::to_string(value);
      replaced = true;
    }
  }
  if (!replaced) entries.emplace_back(std::string(key), std::to_string(value));
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) throw IoError(file_.parent_path().string() + " (" + ec.message() + ")");
  writeFileAtomically(file_, formatProperties(entries));
}

}  // namespace vaxo::core::util::prefs
