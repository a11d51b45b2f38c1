// The writer allocates nothing per block once the first blocks have grown
// its buffers: counted with the replaced global operator new, against a
// bootloader that answers from a fixed reply without allocating either.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>

#include "allocation_counter.hpp"
#include "gui/services/bootloader/write_task.hpp"
#include "temp_directory.hpp"

namespace {

namespace bl = vaxo::gui::services::bootloader;
using vaxo::core::ipc::network::DeviceAddress;

// Answers every frame with an empty root message, a frame of length 0.
class Acknowledger final : public bl::BootloaderConnector {
 public:
  std::unique_ptr<bl::BootloaderConnection> connect(const DeviceAddress&, std::chrono::milliseconds) override {
    return std::make_unique<Connection>();
  }

 private:
  class Connection final : public bl::BootloaderConnection {
   public:
    void setDeadline(bl::Clock::time_point) override {}
    void writeAll(std::span<const std::byte>) override { pending_ = 2; }
    std::int64_t read(std::span<std::byte> into) override {
      if (pending_ == 0) return -1;
      const std::size_t n = std::min<std::size_t>(into.size(), pending_);
      std::memset(into.data(), 0, n);
      pending_ -= n;
      return static_cast<std::int64_t>(n);
    }
    void close() noexcept override {}

   private:
    std::size_t pending_ = 0;
  };
};

TEST(WriteTaskAllocationTest, NoBlockAfterTheFirstAllocates) {
  const vaxo::testing::TempDirectory dir;
  const auto path = dir.file("app.bin");
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 64 * 256 + 17; ++i) out.put(static_cast<char>(i));
  }
  Acknowledger bootloader;
  bl::ModuleTask::Options options;
  options.connector = &bootloader;
  options.echo = false;
  bl::WriteTask task(DeviceAddress({vaxo::util::IpAddress::v4(0x7F000001), 16671}, 0), path, options);
  std::uint64_t blocks = 0;
  std::uint64_t allocations = 0;
  task.addProgressListener([&](double done, double) {
    if (done == 2) {
      vaxo::testing::resetCountedAllocations();
      vaxo::testing::startCountingAllocations();
    }
    if (done == 63) {
      vaxo::testing::stopCountingAllocations();
      allocations = vaxo::testing::countedAllocations();
    }
    ++blocks;
  });
  EXPECT_TRUE(task.call());
  EXPECT_EQ(blocks, 66u);
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
