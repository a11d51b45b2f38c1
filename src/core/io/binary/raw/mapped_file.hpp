#pragma once
// A whole file made readable in memory through one read-only private
// mapping, so that a reader decodes it in place without copying. The pages
// are loaded when the file is mapped (MAP_POPULATE, an advice that the range
// will be needed, one byte read per page), so the cost of the disk is paid
// in mapReadOnly, once. An empty file maps nothing: address 0, no bytes.
//
// The object owns the open file and the mapping; close() closes the file
// and then releases the mapping (a second call does nothing); destruction
// closes quietly. bytes() and address() are valid until then. A file that
// another process truncates while it is mapped makes reads of the lost pages
// fault: the mapping reflects the file as the system keeps it. Reads made
// under a MappedReadGuard of bytes() do not fault, and requireWhole() then
// tells whether what they gave can be trusted. One thread at a time; the
// mapped bytes themselves are never written.
//
//   auto mapped = MappedFile::mapReadOnly(path);
//   MappedReadGuard guard(mapped->bytes());
//   ProtoSource source(mapped->bytes());
//   ...
//   mapped->requireWhole(guard);

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "core/io/binary/raw/mapped_read_guard.hpp"
#include "core/io/binary/raw/opened_length.hpp"

namespace vaxo::core::io::binary::raw {

class MappedFile {
 public:
  // Files of at least this many bytes (2^31 - 1 - 2^20) are read through a
  // buffered channel instead of being mapped.
  static constexpr std::int64_t kMappingThreshold = 0x7FEFFFFF;

  // True when the file's length is below the threshold; a length that cannot
  // be determined counts as 0.
  static bool isMappable(const std::filesystem::path& file) noexcept;
  // Checks in this order, before anything is opened: NullArgumentError
  // "input file must not be null" for an empty path; IllegalArgumentError
  // "input file does not exist: <path>", "input path is not a valid file:
  // <path>" (a directory, a device), "cannot map files larger than 2 GB"
  // (2^31 bytes or more). Opening or mapping failures are IoErrors, as is a
  // file that shrinks while its pages are loaded.
  static std::unique_ptr<MappedFile> mapReadOnly(const std::filesystem::path& file);

  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Closes the file, then releases the mapping. When closing the file fails
  // the error reaches the caller and the mapping stays until destruction.
  void close();
  bool isOpen() const noexcept { return fd_ >= 0; }

  // IoError "<path> became shorter while it was read" (OpenedLength) when a
  // read under the guard met a page the file had lost, or when the open
  // file is now shorter than its mapping: the lost end of the last page
  // reads as zeros without a fault; that second check needs the file open.
  void requireWhole(const MappedReadGuard& guard) const;

  // The mapped bytes; empty for an empty file and after close().
  std::span<const std::byte> bytes() const noexcept { return {base_, static_cast<std::size_t>(mapped_ ? capacity_ : 0)}; }
  // The native address of the first byte, 0 for an empty file.
  std::int64_t address() const noexcept { return address_; }
  std::int32_t capacity() const noexcept { return capacity_; }

  // Equal when address, capacity and mapped bytes match and both hold the
  // same open file; two mappings of one file are never equal.
  bool equals(const MappedFile& other) const noexcept;
  std::int32_t hashCode() const noexcept;
  // "MappedFile(buffer=<view>, address=<a>, capacity=<n>, channel=<file>)".
  std::string toString() const;

 private:
  MappedFile(int fd, std::byte* base, std::int32_t capacity, OpenedLength opened) noexcept;
  void release() noexcept;

  // The open file, -1 once closed.
  int fd_;
  // The descriptor number the file had, for the text form after close().
  int channelId_;
  std::byte* base_;
  std::int64_t address_;
  std::int32_t capacity_;
  // Whether base_ still holds a mapping to release.
  bool mapped_;
  // The length the file had at the open, which is the mapping's.
  OpenedLength opened_;
};

}  // namespace vaxo::core::io::binary::raw
