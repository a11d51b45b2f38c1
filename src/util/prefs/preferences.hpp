#pragma once
// The per-user preference store: one node per package, kept as a properties
// file at $XDG_CONFIG_HOME/vaxo/prefs/<package path>/prefs.properties
// ($HOME/.config when XDG_CONFIG_HOME is unset or not absolute), rewritten
// atomically on every put. A value written in one run is read in the next.
//
// The store lives only in the user's own directories: without an absolute
// XDG_CONFIG_HOME or HOME there is no store, never a shared directory such
// as /tmp that another user could have created first. A node without a store
// reads as empty and refuses puts with an IoError, as a node whose directory
// cannot be made does; callers decide whether that ends their work. A store
// that is no regular file after its links are followed (a folder, a FIFO, a
// device) or is larger than 1 MiB is refused unopened: getInt and putInt
// raise IoError "The preference store <file> is a FIFO, not a file" or
// "... is larger than 1 MiB, not a store of one number". The store is
// located by the rules it is written by (util/output_place.hpp)
// before anything follows its links: a link in a sticky world-writable
// folder that belongs to neither the user nor the folder's owner is not
// followed, whatever it leads to. A store that exists and cannot be read so
// (permission denied, a loop of links) is neither read nor written: getInt
// and putInt raise UnreadableStoreError "The preference store <file> cannot
// be read (<reason>)", or "The preference store <file> is a link in a
// sticky world-writable folder (<link>) that belongs to neither you nor the
// folder's owner: not followed", and what the store holds stays for a run
// that may read it.
//
//   auto prefs = Preferences::forPackage("vaxo.gui.tools.cli.imitation");
//   int id = prefs.getInt("UNIQUE_SENDER_ID", -1);

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/errors.hpp"

namespace vaxo::util::prefs {

// A store that exists and that this user may not read.
class UnreadableStoreError : public IoError {
 public:
  using IoError::IoError;
};

class DefaultPreferences {
 public:
  explicit DefaultPreferences(std::filesystem::path file) : file_(std::move(file)) {}
  // A node of no store: nothing is read, nothing can be written.
  DefaultPreferences() = default;

  // The stored decimal value, or fallback when absent or not a decimal int;
  // IoError for a store refused as above, UnreadableStoreError for one that
  // cannot be read.
  std::int32_t getInt(std::string_view key, std::int32_t fallback) const;
  // Raises IoError when the store cannot be written, or there is none;
  // UnreadableStoreError, writing nothing, when it cannot be read.
  void putInt(std::string_view key, std::int32_t value);

  // The node's properties file; empty for a node of no store.
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;  // the node's properties file
};

class Preferences {
 public:
  // The node "/" + package with "." replaced by "/".
  static DefaultPreferences forPackage(std::string_view package);
  // The store's root directory; none when the user has no home to keep it in.
  static std::optional<std::filesystem::path> root();
};

}  // namespace vaxo::util::prefs
