#pragma once
// The application image writer: uploads an image file into the application
// partition of a module whose bootloader is running, in blocks of 256
// bytes, one acknowledged exchange per block, and stops at the first block
// the bootloader refuses.
//
// Each request is one reused root message whose bootloader part holds
// stay_in_bootloader and a write with all six fields present:
//
//   sequence_number  block index from 0        partition       APPLICATION (1)
//   offset           256 * index               is_last_packet  on the last block only
//   length           256, or the bytes left    data            the block
//
// Status texts: "Formatting target partition" for block 0, whose reply may
// take Options::formatReplyTimeout (the bootloader erases the partition
// first), then "Writing block <i>/<last index>", Options::replyTimeout each.
// The image is measured once, by fstat of the descriptor that is then read
// with pread straight into the write's data; a file that shrinks meanwhile
// fails with "Could not read firmware source". An empty image, and one of
// 2^32 bytes or more (its offsets would wrap), is refused before any
// connection is made. What the file is at the open (device, inode, size,
// modification and change times to the nanosecond) is checked again once
// the last block is acknowledged, through the descriptor and through the
// name: a file rewritten in place, grown or replaced meanwhile may have
// sent blocks of two images, and fails the task with "Image file <file>
// changed while it was sent: the module was not booted", the name shown
// escaped, so that its caller does not boot the module.
//
// A reply is judged by its bootloader.write: a status other than OK fails
// with "Write request failed. Status: <name>. Debug: <debug>.", the name
// "null" for a number the enumeration does not name (read from the frame's
// bytes, as the message drops such a number) and the debug text shown
// escaped (vaxo::util::shown); a
// sequence_number that is present and names another block fails with
// "Write reply names block <n>, not <i>" (a reply without status or number
// is accepted). After the first block nothing is allocated per block.
//
//   WriteTask task(bootloader, "app.bin", {});
//   task.call();

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "gui/services/bootloader/module_task.hpp"
#include "util/file_identity.hpp"

namespace vaxo::gui::services::bootloader {

class WriteTask final : public ModuleTask {
 public:
  static constexpr std::int32_t kBlockSize = 256;
  // One byte more would give an offset that a uint32 cannot hold.
  static constexpr std::uint64_t kMaxImageSize = 0xFFFFFFFFull;

  WriteTask(const DeviceAddress& bootloaderAddress, std::optional<std::filesystem::path> imageFile,
            const Options& options = {});
  ~WriteTask() override;

  // The size of the image at path, checked as the task checks it:
  // vaxo::util::IllegalArgumentError for an empty image or one above
  // kMaxImageSize, vaxo::util::IoError when it cannot be opened or measured.
  static std::uint64_t checkImage(const std::filesystem::path& path);

 protected:
  void openInput() override;
  void execute() override;

 private:
  void programApplication();
  // Fails the task when the image is no longer what was opened.
  void checkUnchanged();
  void closeInput() noexcept;

  int fd_ = -1;              // the image, open from openInput to the end of execute
  vaxo::util::FileIdentity opened_;  // what the image was when opened
  std::uint64_t size_ = 0;   // measured when opened
  RootMessage message_;      // every request and every reply
  std::string status_;       // the status text, rebuilt in place per block
};

}  // namespace vaxo::gui::services::bootloader
