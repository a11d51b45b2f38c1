#include "util/run_inputs.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "util/output_place.hpp"

namespace vaxo::util {

namespace {

bool underDescriptorFolders(const std::filesystem::path& path) {
  const std::string& text = path.native();
  for (const std::string_view root : {std::string_view("/dev"), std::string_view("/proc")}) {
    if (text.starts_with(root) && (text.size() == root.size() || text[root.size()] == '/')) return true;
  }
  return false;
}

// The leadPath of a folder as named, "" for the current one.
std::filesystem::path folderSpelling(const std::filesystem::path& folder) {
  return leadPath(folder.empty() ? std::filesystem::path(".") : folder);
}

// Every live RunInputs's files; one file may be an input of several.
std::mutex& inputsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::multiset<FileIdentity>& inputs() {
  static std::multiset<FileIdentity> identities;
  return identities;
}

}  // namespace

EntryKind entryKind(const std::filesystem::path& path) {
  struct stat status {};
  if (path.empty() || ::stat(path.c_str(), &status) != 0) return EntryKind::Missing;
  if (S_ISREG(status.st_mode)) return EntryKind::File;
  if (S_ISDIR(status.st_mode)) return EntryKind::Folder;
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return EntryKind::Device;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return EntryKind::Stream;
  return EntryKind::Other;
}

bool needsOutputName(const std::filesystem::path& input) {
  const EntryKind kind = entryKind(input);
  if (kind == EntryKind::Missing || kind == EntryKind::Folder) return false;
  if (kind != EntryKind::File) return true;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(input, error);
  if (error || underDescriptorFolders(absolute.lexically_normal())) return true;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return error || underDescriptorFolders(resolved);
}

RunInputs::~RunInputs() {
  const std::lock_guard lock(inputsMutex());
  for (const FileIdentity& identity : kept_) inputs().erase(inputs().find(identity));
}

std::filesystem::path RunInputs::spelling(const std::filesystem::path& path, std::optional<struct stat>& entry) const {
  entry.reset();
  struct stat status {};
  const bool listed = !path.empty() && ::lstat(path.c_str(), &status) == 0;
  const int error = listed ? 0 : errno;
  const bool link = listed && S_ISLNK(status.st_mode);
  if (listed && !link) {
    entry = status;
  } else if (link && ::stat(path.c_str(), &status) == 0) {
    entry = status;
  }
  // The last part as it stands: a link there is followed to where it
  // leads, a dangling one too, and ".", ".." or nothing are no name of
  // their own.
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == ".." || link || (!listed && error != ENOENT)) return leadPath(path);
  if (const auto folder = folders_.find(path.parent_path().native()); folder != folders_.end()) {
    return folder->second / name;
  }
  return folderSpelling(path.parent_path()) / name;
}

void RunInputs::resolveFolder(const std::filesystem::path& path) {
  const auto [folder, added] = folders_.try_emplace(path.parent_path().native());
  if (added) folder->second = folderSpelling(folder->first);
}

void RunInputs::add(const std::filesystem::path& path) {
  resolveFolder(path);
  std::optional<struct stat> entry;
  names_.insert(spelling(path, entry).native());
  if (!entry) return;
  const FileIdentity identity = FileIdentity::of(*entry);
  identities_.insert(identity);
  if (!S_ISREG(entry->st_mode)) return;
  // Room first, so that the entry in the process's set always has its
  // record here to be taken back by; doubled, so that recording n inputs
  // copies each a bounded number of times.
  if (kept_.size() == kept_.capacity()) kept_.reserve(std::max<std::size_t>(16, 2 * kept_.capacity()));
  const std::lock_guard lock(inputsMutex());
  inputs().insert(identity);
  kept_.push_back(identity);
}

bool RunInputs::contains(const std::filesystem::path& path) const {
  std::optional<struct stat> entry;
  if (names_.contains(spelling(path, entry).native())) return true;
  return entry && identities_.contains(FileIdentity::of(*entry));
}

bool isRunInput(const struct stat& status) {
  const std::lock_guard lock(inputsMutex());
  return inputs().contains(FileIdentity::of(status));
}

}  // namespace vaxo::util
