/*
 * Keeps string pairs in one map shared by the whole process, built on the first call that needs it
 * and seeded with the platform entries, so a later set can override or remove those. Each call
 * takes the lock for its own duration only: contains followed by get is two separate looks, and
 * another thread may change the entry in between.
 */
#include "util/process_properties.hpp"

#include <sys/utsname.h>

#include <map>
#include <mutex>
#include <shared_mutex>

namespace vaxo::util {
namespace {

// The processor names the rest of the system expects in os.arch.
std::string archName(std::string_view machine) {
  if (machine == "x86_64") return "amd64";
  if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") return "x86";
  return std::string(machine);
}

struct Table {
  std::shared_mutex mutex;
  // The transparent comparator lets find take a string_view as it is, so a lookup builds no
  // temporary string.
  std::map<std::string, std::string, std::less<>> values;

  Table() {
    utsname names{};
    // If uname fails, the three keys stay unset and a lookup gives nullopt or the caller's
    // fallback.
    if (uname(&names) == 0) {
      values["os.name"] = names.sysname;
      values["os.version"] = names.release;
      values["os.arch"] = archName(names.machine);
    }
  }
};

Table& table() {
  static Table instance;
  return instance;
}

}  // namespace

std::optional<std::string> ProcessProperties::get(std::string_view key) {
  Table& t = table();
  std::shared_lock lock(t.mutex);
  auto it = t.values.find(key);
  if (it == t.values.end()) return std::nullopt;
  return it->second;
}

std::string ProcessProperties::get(std::string_view key, std::string_view fallback) {
  auto value = get(key);
  return value ? std::move(*value) : std::string(fallback);
}

bool ProcessProperties::contains(std::string_view key) {
  Table& t = table();
  std::shared_lock lock(t.mutex);
  return t.values.find(key) != t.values.end();
}

void ProcessProperties::set(std::string_view key, std::string_view value) {
  Table& t = table();
  std::unique_lock lock(t.mutex);
  t.values.insert_or_assign(std::string(key), std::string(value));
}

void ProcessProperties::remove(std::string_view key) {
  Table& t = table();
  std::unique_lock lock(t.mutex);
  if (auto it = t.values.find(key); it != t.values.end()) t.values.erase(it);
}

}  // namespace vaxo::util
