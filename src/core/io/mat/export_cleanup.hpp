#pragma once
// Removes an export's temporary storage when the process is asked to end:
// while one is alive, SIGINT and SIGTERM first delete the pool's mapped
// files "k.tmp", its folder (once it has one) and the partial output file, then take their
// earlier course (by default the process ends with the signal). The paths
// are copied into fixed storage when registered, so the handler only calls
// unlink and rmdir. At most kSlots exports are registered at once; more go
// without this clean-up. Construct and destroy on one thread.

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace vaxo::core::io::mat {

class ExportCleanup {
 public:
  static constexpr int kSlots = 8;

  // files: how many "k.tmp" the pool has numbered in its folder.
  explicit ExportCleanup(const std::atomic<std::int32_t>& files);
  ExportCleanup(const ExportCleanup&) = delete;
  ExportCleanup& operator=(const ExportCleanup&) = delete;
  ~ExportCleanup();

  // The pool's folder, once it exists and before its first file is numbered.
  void setFolder(const std::filesystem::path& folder) noexcept;
  // The partial output that an interrupt removes too.
  void setPartialOutput(const std::filesystem::path& path) noexcept;

 private:
  int slot_ = -1;
};

}  // namespace vaxo::core::io::mat
