/*
 * Names each directory from the process id and a counter shared by all instances, so that test
 * processes running side by side and several directories in one test stay apart. The free
 * functions move whole files unchanged and work on any path.
 */
#pragma once
// A fresh directory under the system's temporary folder for one test,
// removed with everything in it when the test ends, and small file helpers.

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vaxo::testing {

class TempDirectory {
 public:
  TempDirectory() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("vaxo-io-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids come round again, so a directory left by a run that never reached the destructor
    // is emptied first.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  // With two owners, the first destructor would remove the directory under the other.
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  ~TempDirectory() {
    // The overload with an error code reports failures there; an exception leaving a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  std::filesystem::path file(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& file, const std::vector<std::byte>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::byte> readFile(const std::filesystem::path& file) {
  // A file that cannot be opened gives an empty result, just as an empty file does.
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<std::byte>(text[i]);
  return bytes;
}

inline std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace vaxo::testing
