#pragma once
// A private folder for the harnesses whose readers take file paths: made
// under the system's temporary folder on first use, removed with all it
// holds when the fuzzer process ends (libFuzzer ends a campaign and a
// replay through exit(), which runs static destructors), so no run leaves
// anything behind. Only a crash or an interrupt leaves it.
//
//   const std::filesystem::path& folder = vaxo::fuzzing::scratchDirectory("obj_import_fuzz");

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vaxo::fuzzing {

inline const std::filesystem::path& scratchDirectory(std::string_view harness) {
  struct Folder {
    std::filesystem::path path;
    explicit Folder(std::string_view name) {
      std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
      if (::mkdtemp(pattern.data()) == nullptr) std::abort();
      path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder(harness);
  return folder.path;
}

}  // namespace vaxo::fuzzing
