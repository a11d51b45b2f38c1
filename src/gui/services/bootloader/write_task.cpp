#include "gui/services/bootloader/write_task.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>

#include "protocol/frame_format.hpp"
#include "protocol/protos/bootloader/bootloader_enums.hpp"
#include "util/shown.hpp"
#include "wirelet/proto_source.hpp"
#include "wirelet/wire_format.hpp"

namespace vaxo::gui::services::bootloader {
namespace {

using protocol::protos::bootloader::Partitions;
using protocol::protos::bootloader::Statuses;

// What the open descriptor's file is, or an IoError.
vaxo::util::FileIdentity measure(int fd, const std::filesystem::path& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    throw vaxo::util::IoError("Could not measure " + vaxo::util::shown(path.native()) + ": " + std::strerror(errno));
  }
  return vaxo::util::FileIdentity::of(info);
}

int openImage(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw vaxo::util::IoError("Could not open " + vaxo::util::shown(path.native()) + ": " + std::strerror(errno));
  return fd;
}

void checkSize(std::uint64_t size, const std::filesystem::path& path) {
  if (size == 0) throw vaxo::util::IllegalArgumentError("The firmware image is empty: " + vaxo::util::shown(path.native()));
  if (size > WriteTask::kMaxImageSize) {
    throw vaxo::util::IllegalArgumentError(fmt::format("The firmware image is too large: {} bytes, at most {}", size,
                                                       WriteTask::kMaxImageSize));
  }
}

// Reads exactly into.size() bytes at offset; false when the file ends first.
bool readAt(int fd, std::span<std::byte> into, std::uint64_t offset) {
  while (!into.empty()) {
    const ssize_t n = ::pread(fd, into.data(), into.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw vaxo::util::IoError(std::string("Could not read firmware source: ") + std::strerror(errno));
    if (n == 0) return false;
    into = into.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Field numbers on the way to the write's status: root.bootloader (50),
// bootloader.write (2), write.status (10).
using wirelet::WireFormat;
constexpr std::int32_t tagOf(int field, int wireType) {
  return static_cast<std::int32_t>(WireFormat::makeTag(field, wireType));
}
constexpr std::int32_t kBootloaderTag = tagOf(50, WireFormat::WIRETYPE_LENGTH_DELIMITED);
constexpr std::int32_t kWriteTag = tagOf(2, WireFormat::WIRETYPE_LENGTH_DELIMITED);
constexpr std::int32_t kStatusTag = tagOf(10, WireFormat::WIRETYPE_VARINT);

// Calls each(tag) for every field of the message at the source's position up
// to its limit (or an end-group tag, where a parser stops too); each reads
// the field's value or returns false to have it skipped.
template <typename Each>
void forEachField(wirelet::ProtoSource& source, Each&& each) {
  for (std::int32_t tag = source.readTag(); tag != 0; tag = source.readTag()) {
    if (!each(tag) && !source.skipField(tag)) return;
  }
}

// The status number of the reply's bootloader.write as it stands in the
// frame, the last one winning as in a parse; nothing when the reply has
// none. The message cannot tell: its reader drops a number without a
// constant, which must fail the block, not pass it as absent.
std::optional<std::int32_t> rawWriteStatus(std::span<const std::byte> frame) {
  std::optional<std::int32_t> status;
  if (frame.size() < static_cast<std::size_t>(protocol::FrameFormat::kLengthSize)) return status;
  wirelet::ProtoSource source(frame.subspan(protocol::FrameFormat::kLengthSize));
  const auto nested = [&source](auto&& each) {
    const wirelet::ProtoSource::Limit old = source.pushLimit(source.readLength());
    forEachField(source, each);
    source.popLimit(old);
  };
  forEachField(source, [&](std::int32_t tag) {
    if (tag != kBootloaderTag) return false;
    nested([&](std::int32_t bootloaderTag) {
      if (bootloaderTag != kWriteTag) return false;
      nested([&](std::int32_t writeTag) {
        if (writeTag != kStatusTag) return false;
        status = source.readEnum();
        return true;
      });
      return true;
    });
    return true;
  });
  return status;
}

}  // namespace

WriteTask::WriteTask(const DeviceAddress& bootloaderAddress, std::optional<std::filesystem::path> imageFile,
                     const Options& options)
    : ModuleTask("WriteTask", bootloaderAddress, std::move(imageFile), options) {
  status_.reserve(64);
}

WriteTask::~WriteTask() { closeInput(); }

std::uint64_t WriteTask::checkImage(const std::filesystem::path& path) {
  const int fd = openImage(path);
  std::uint64_t size = 0;
  try {
    size = measure(fd, path).size;
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  checkSize(size, path);
  return size;
}

void WriteTask::openInput() {
  closeInput();
  fd_ = openImage(*imageFile());
  opened_ = measure(fd_, *imageFile());
  size_ = opened_.size;
  checkSize(size_, *imageFile());
}

void WriteTask::checkUnchanged() {
  // The descriptor tells a rewrite in place or growth, the name a file put
  // in its place; either may have sent blocks of two images.
  struct stat held {};
  struct stat named {};
  const bool same = ::fstat(fd_, &held) == 0 && vaxo::util::FileIdentity::of(held) == opened_ &&
                    ::stat(imageFile()->c_str(), &named) == 0 && vaxo::util::FileIdentity::of(named) == opened_;
  if (!same) {
    throw fail("Image file " + vaxo::util::shown(imageFile()->native()) +
               " changed while it was sent: the module was not booted");
  }
}

void WriteTask::closeInput() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void WriteTask::execute() {
  try {
    programApplication();
  } catch (...) {
    closeInput();
    throw;
  }
  closeInput();
}

void WriteTask::programApplication() {
  const std::uint64_t blocks = (size_ + kBlockSize - 1) / kBlockSize;
  const std::uint64_t lastIndex = blocks - 1;
  std::uint64_t offset = 0;
  std::uint32_t index = 0;
  bool lastBlock = false;
  while (offset < size_) {
    const std::uint64_t left = size_ - offset;
    std::int32_t length = kBlockSize;
    if (left <= static_cast<std::uint64_t>(kBlockSize)) {
      length = static_cast<std::int32_t>(left);
      lastBlock = true;
    }
    message_.clearQuick();
    auto& bootloader = message_.getMutableBootloader();
    bootloader.setStayInBootloader(true);
    auto& write = bootloader.getMutableWrite();
    write.setSequenceNumber(index)
        .setPartition(Partitions::Partition::APPLICATION)
        .setOffset(static_cast<std::uint32_t>(offset))
        .setLength(static_cast<std::uint32_t>(length))
        .setIsLastPacket(lastBlock);
    auto& data = write.getMutableData();
    data.setLength(length);
    if (!readAt(fd_, std::as_writable_bytes(std::span(data.array(), static_cast<std::size_t>(length))), offset)) {
      throw vaxo::util::IllegalStateError("Could not read firmware source");
    }

    status_.clear();
    if (index == 0) {
      status_.append("Formatting target partition");
    } else {
      fmt::format_to(std::back_inserter(status_), "Writing block {}/{}", index, lastIndex);
    }
    // The first block's reply comes once the whole partition is erased.
    sendAndWaitForAck(status_, message_, index == 0 ? options().formatReplyTimeout : options().replyTimeout);

    const auto& reply = message_.getBootloader().getWrite();
    const std::optional<std::int32_t> statusNumber = rawWriteStatus(lastReplyFrame());
    if (statusNumber && *statusNumber != Statuses::Status::OK.getNumber()) {
      const wirelet::ProtoEnum* status = Statuses::Status::forNumber(*statusNumber);
      // The debug text is the bootloader's: shown, so it cannot act on the
      // terminal or forge a line of its own.
      throw fail(fmt::format("Write request failed. Status: {}. Debug: {}.", status ? status->getName() : "null",
                             vaxo::util::shown(reply.getDebug().getString())));
    }
    if (reply.hasSequenceNumber() && reply.getSequenceNumber() != index) {
      throw fail(fmt::format("Write reply names block {}, not {}", reply.getSequenceNumber(), index));
    }
    updateProgress(static_cast<double>(index), static_cast<double>(lastIndex));
    offset += static_cast<std::uint64_t>(length);
    ++index;
  }
  checkUnchanged();
  updateProgress(static_cast<double>(index), static_cast<double>(lastIndex));
}

}  // namespace vaxo::gui::services::bootloader
