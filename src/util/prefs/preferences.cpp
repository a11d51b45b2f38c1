#include "util/prefs/preferences.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <utility>
#include <cstring>
#include <fmt/format.h>

#include "util/atomic_file.hpp"
#include "util/descriptor.hpp"
#include "util/environment.hpp"
#include "util/errors.hpp"
#include "util/output_place.hpp"
#include "util/properties_text.hpp"
#include "util/replacing_file.hpp"
#include "util/shown.hpp"

namespace vaxo::util::prefs {
namespace {

// The store holds one number; anything longer is not a store of ours, and
// reading it whole would let its size decide the memory taken.
constexpr std::size_t kMaximumStoreBytes = std::size_t{1} << 20;

void requireSmall(const std::filesystem::path& file, std::uint64_t size) {
  if (size > kMaximumStoreBytes) {
    throw IoError(fmt::format("The preference store {} is larger than 1 MiB, not a store of one number", shown(file.native())));
  }
}

// Refuses what a store cannot be, from its status alone.
void requireStore(const std::filesystem::path& file, const struct stat& status) {
  if (!S_ISREG(status.st_mode)) {
    throw IoError(fmt::format("The preference store {} is {}, not a file", shown(file.native()), entryKindOf(status.st_mode)));
  }
  requireSmall(file, static_cast<std::uint64_t>(status.st_size));
}

[[noreturn]] void failRead(const std::filesystem::path& file, std::string_view reason) {
  throw UnreadableStoreError(fmt::format("The preference store {} cannot be read ({})", shown(file.native()), reason));
}

// Where the store's name leads, by the rules its write follows
// (util/output_place.hpp), refused in the store's own words before
// anything follows a link they do not: a new store, or the regular file
// there. What is not a regular file is refused from its status, unopened:
// a FIFO would block the open until a writer came, a device could be set
// going or read without end.
OutputPlace locateStore(const std::filesystem::path& file) {
  const FollowedName followed = followName(file);
  OutputPlace place;
  place.followedLink = followed.followedLink;
  place.file = followed.file;
  switch (followed.end) {
    case FollowedName::End::Nothing:
    // No store there yet; a put says why it can't make one.
    case FollowedName::End::LinkToNoFolder: return place;
    case FollowedName::End::LinkNotFollowed:
      throw UnreadableStoreError("The preference store " + shown(file.native()) + refusalOf(followed));
    case FollowedName::End::Failed: failRead(file, std::strerror(followed.error));
    case FollowedName::End::Descriptor: failRead(file, "it names a descriptor of this process");
    case FollowedName::End::Entry: break;
  }
  requireStore(file, followed.status);
  place.kind = OutputPlace::Kind::ReplacedFile;
  place.existing = followed.status;
  return place;
}

// The store's entries; where gets the place a put writes.
PropertyList readNode(const std::filesystem::path& file, OutputPlace* where = nullptr) {
  if (file.empty()) return {};
  const OutputPlace place = locateStore(file);
  if (where != nullptr) *where = place;
  if (place.kind == OutputPlace::Kind::NewFile) return {};
  // What is opened is the file the links led to, no link swapped in since;
  // the open does not block all the same, and fstat settles an entry
  // swapped in between.
  const Descriptor fd(::open(place.file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) failRead(file, std::strerror(errno));
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) throw IoError(fmt::format("{} ({})", shown(file.native()), std::strerror(errno)));
  requireStore(file, opened);
  if (opened.st_dev != place.existing.st_dev || opened.st_ino != place.existing.st_ino) {
    failRead(file, "it was replaced while it was opened");
  }
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError(fmt::format("{} ({})", shown(file.native()), std::strerror(errno)));
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
    requireSmall(file, bytes.size());  // a file that grew since fstat
  }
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
    const std::size_t dot = std::min(package.find('.', start), package.size());
    if (dot > start) node /= std::string(package.substr(start, dot - start));
    start = dot + 1;
  }
  return DefaultPreferences(node / "prefs.properties");
}

std::int32_t DefaultPreferences::getInt(std::string_view key, std::int32_t fallback) const {
  std::int32_t result = fallback;
  for (const auto& [k, v] : readNode(file_)) {
    if (k != key) continue;
    std::int32_t parsed = 0;
    const char* end = v.data() + v.size();
    auto [ptr, ec] = std::from_chars(v.data() + (v.starts_with('+') ? 1 : 0), end, parsed);
    result = (ec == std::errc() && ptr == end && !v.empty()) ? parsed : fallback;
  }
  return result;
}

void DefaultPreferences::putInt(std::string_view key, std::int32_t value) {
  if (file_.empty()) throw IoError("No preference store: neither XDG_CONFIG_HOME nor HOME names a directory");
  OutputPlace place;
  PropertyList entries = readNode(file_, &place);
  bool replaced = false;
  for (auto& [k, v] : entries) {
    if (k == key) {
      v = std::to_string(value);
      replaced = true;
    }
  }
  if (!replaced) entries.emplace_back(std::string(key), std::to_string(value));
  if (const int error = makeFolders(file_.parent_path()); error != 0) {
    throw IoError(shown(file_.parent_path().native()) + " (" + std::strerror(error) + ")");
  }
  writeFileAtomically(std::move(place), file_, formatProperties(entries));
}

}  // namespace vaxo::util::prefs
