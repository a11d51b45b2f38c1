#include "core/io/binary/raw/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/io/binary/raw/file_io.hpp"
#include "util/errors.hpp"
#include "util/shown.hpp"

namespace vaxo::core::io::binary::raw {

namespace {

constexpr std::int64_t kTwoGigabytes = std::int64_t{1} << 31;

std::uint32_t fold(std::uint64_t value) noexcept { return static_cast<std::uint32_t>(value ^ (value >> 32)); }

}  // namespace

bool MappedFile::isMappable(const std::filesystem::path& file) noexcept {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  const std::int64_t length = error ? 0 : static_cast<std::int64_t>(size);
  return length < kMappingThreshold;
}

std::unique_ptr<MappedFile> MappedFile::mapReadOnly(const std::filesystem::path& file) {
  if (file.empty()) throw util::NullArgumentError("input file must not be null");
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (!std::filesystem::exists(status)) throw util::IllegalArgumentError("input file does not exist: " + util::shown(file.native()));
  if (!std::filesystem::is_regular_file(status)) {
    throw util::IllegalArgumentError("input path is not a valid file: " + util::shown(file.native()));
  }
  const auto length = std::filesystem::file_size(file, error);
  if (!error && static_cast<std::int64_t>(length) >= kTwoGigabytes) {
    throw util::IllegalArgumentError("cannot map files larger than 2 GB");
  }
  const int fd = file_io::open(file, O_RDONLY);
  // The size of the open file decides the mapping: the path may have
  // changed since it was examined.
  std::int64_t size = 0;
  try {
    size = file_io::size(fd);
    if (size >= kTwoGigabytes) throw util::IllegalArgumentError("cannot map files larger than 2 GB");
  } catch (...) {
    ::close(fd);
    throw;
  }
  // Its length and modification time as opened, which the file must keep.
  OpenedLength opened = OpenedLength::of(fd, file);
  if (size == 0) return std::unique_ptr<MappedFile>(new MappedFile(fd, nullptr, 0, std::move(opened)));
  // Mapping reads the whole file, from its first byte.
  stopAtRead(0);
  void* base = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (base == MAP_FAILED) {
    const int saved = errno;
    ::close(fd);
    // No room in the address space: a memory failure, which the commands
    // tell in their own words with the file's name.
    if (saved == ENOMEM) throw std::bad_alloc();
    throw util::IoError(fmt::format("{} (cannot map: {})", util::shown(file.native()), std::generic_category().message(saved)));
  }
  std::unique_ptr<MappedFile> mapped(
      new MappedFile(fd, static_cast<std::byte*>(base), static_cast<std::int32_t>(size), std::move(opened)));
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t span = (static_cast<std::size_t>(size) + page - 1) / page * page;
  // Only a hint: the pages are populated already, so a refusal costs nothing.
  ::madvise(base, span, MADV_WILLNEED);
  const MappedReadGuard guard(mapped->bytes());
  const volatile std::byte* bytes = mapped->base_;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size); at += page) static_cast<void>(bytes[at]);
  mapped->requireWhole(guard);
  return mapped;
}

MappedFile::MappedFile(int fd, std::byte* base, std::int32_t capacity, OpenedLength opened) noexcept
    : fd_(fd),
      channelId_(fd),
      base_(base),
      address_(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(base))),
      capacity_(capacity),
      mapped_(base != nullptr),
      opened_(std::move(opened)) {}

MappedFile::~MappedFile() {
  if (fd_ >= 0) ::close(fd_);
  release();
}

void MappedFile::close() {
  if (fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    file_io::close(fd);
  }
  release();
}

void MappedFile::requireWhole(const MappedReadGuard& guard) const {
  if (guard.lost()) opened_.fail();
  if (fd_ >= 0) opened_.require(fd_);
}

void MappedFile::release() noexcept {
  if (!mapped_) return;
  mapped_ = false;
  ::munmap(base_, static_cast<std::size_t>(capacity_));
}

bool MappedFile::equals(const MappedFile& other) const noexcept {
  // Equal address, capacity and bytes still leave the open files to compare,
  // and each object holds its own: only the object itself is equal.
  return this == &other;
}

std::int32_t MappedFile::hashCode() const noexcept {
  std::uint32_t h = 1;
  h = h * 59u + fold(static_cast<std::uint64_t>(address_));
  h = h * 59u + static_cast<std::uint32_t>(capacity_);
  std::uint32_t content = 1;
  const auto view = bytes();
  for (auto at = view.rbegin(); at != view.rend(); ++at) {
    content = 31u * content + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(*at)));
  }
  h = h * 59u + content;
  h = h * 59u + fold(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this)));
  return static_cast<std::int32_t>(h);
}

std::string MappedFile::toString() const {
  const std::int32_t limit = mapped_ ? capacity_ : 0;
  return fmt::format("MappedFile(buffer=DirectByteBufferR[pos=0 lim={} cap={}], address={}, capacity={}, channel=FileChannel[fd={}{}])",
                     limit, limit, address_, capacity_, channelId_, fd_ < 0 ? " closed" : "");
}

}  // namespace vaxo::core::io::binary::raw
