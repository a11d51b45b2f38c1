// Bytes as everything a bootloader sends back while a 1000-byte image is
// written: the writer reads its reply frames from them, judges each, and
// either finishes or fails with one of its errors. Invariants: no crash, no
// read past a frame, never more requests than blocks, and a run that ends
// well has had four replies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "gui/services/bootloader/write_task.hpp"
#include "scratch_directory.hpp"

namespace {

namespace bl = vaxo::gui::services::bootloader;

class Replies final : public bl::BootloaderConnector {
 public:
  Replies(std::span<const std::byte> bytes) : bytes_(bytes) {}
  int requests = 0;

  std::unique_ptr<bl::BootloaderConnection> connect(const vaxo::core::ipc::network::DeviceAddress&,
                                                    std::chrono::milliseconds) override {
    return std::make_unique<Connection>(*this);
  }

 private:
  class Connection final : public bl::BootloaderConnection {
   public:
    explicit Connection(Replies& owner) : owner_(owner) {}
    void setDeadline(bl::Clock::time_point) override {}
    void writeAll(std::span<const std::byte> frame) override {
      if (frame.size() < 2 || frame.size() > 1500) std::abort();
      ++owner_.requests;
    }
    std::int64_t read(std::span<std::byte> into) override {
      if (owner_.bytes_.empty()) return -1;
      // Short reads, as a stream gives them.
      const std::size_t n = std::min<std::size_t>({into.size(), owner_.bytes_.size(), 7});
      std::memcpy(into.data(), owner_.bytes_.data(), n);
      owner_.bytes_ = owner_.bytes_.subspan(n);
      return static_cast<std::int64_t>(n);
    }
    void close() noexcept override {}

   private:
    Replies& owner_;
  };

  std::span<const std::byte> bytes_;
};

const std::string& image() {
  static const std::string path = [] {
    const std::filesystem::path file = vaxo::fuzzing::scratchDirectory("bootloader_reply_fuzz") / "image.bin";
    std::ofstream out(file, std::ios::binary);
    out << std::string(1000, 'i');
    if (!out.flush()) std::abort();
    return file.string();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Replies replies(std::as_bytes(std::span(data, size)));
  bl::ModuleTask::Options options;
  options.connector = &replies;
  options.echo = false;
  bl::WriteTask task(vaxo::core::ipc::network::DeviceAddress({vaxo::util::IpAddress::v4(0x7F000001), 16671}, 0),
                     image(), options);
  bool finished = false;
  try {
    finished = task.call();
  } catch (const std::exception&) {
  }
  if (replies.requests > 4) std::abort();
  if (finished && replies.requests != 4) std::abort();
  return 0;
}
