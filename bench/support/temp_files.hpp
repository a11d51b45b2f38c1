#pragma once
// The input files a benchmark writes for itself, in $TMPDIR (or /tmp),
// removed when the process exits normally.
//
// Exit handlers and the destructors of static objects run in the reverse
// order of their registration, so the list is made before its handler is
// registered: the handler runs while the list is still alive. A handler
// registered first and then reading a static made later (a lookup inside
// it would rebuild a destroyed map, or find an empty path) removes nothing.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vaxo::bench {

// A path for an input file of this process: "<tmp>/vaxo-<stem>-<pid><suffix>".
inline std::filesystem::path tempFilePath(std::string_view stem, std::string_view suffix) {
  const char* tmp = std::getenv("TMPDIR");
  return std::filesystem::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") /
         ("vaxo-" + std::string(stem) + "-" + std::to_string(::getpid()) + std::string(suffix));
}

// Removes the file at exit; the file need not exist yet.
inline void removeAtExit(std::filesystem::path file) {
  static std::vector<std::filesystem::path> files;
  static const bool registered = std::atexit([] {
    for (const std::filesystem::path& made : files) {
      std::error_code ignored;
      std::filesystem::remove(made, ignored);
    }
  }) == 0;
  static_cast<void>(registered);
  files.push_back(std::move(file));
}

}  // namespace vaxo::bench
