#pragma once
// The system calls under the buffered channels, each retried when a signal
// interrupts it and turned into the channels' errors when it fails. Internal
// to the channels.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vaxo::core::io::binary::raw::file_io {

// open(2) with the flags (O_CLOEXEC added); FileNotFoundError
// "<path> (<reason>)" when it fails or the path is a directory.
int open(const std::filesystem::path& file, int flags);
// One read(2) of at most size bytes; 0 at end of file. IoError on failure.
std::size_t readSome(int fd, std::byte* into, std::size_t size);
// write(2) until every byte is written. IoError on failure, naming the
// file when a name is given (the three below alike).
void writeAll(int fd, const std::byte* bytes, std::size_t size, std::string_view name = {});
// fdatasync(2); special files that cannot be synchronised count as done.
void forceData(int fd, std::string_view name = {});
// close(2); the descriptor is released even when it reports an error.
void close(int fd, std::string_view name = {});
// lseek(2) and fstat(2).
std::int64_t seek(int fd, std::int64_t offset, int whence);
std::int64_t size(int fd);

// IoError "<operation> failed (<reason>)", + ": <name>" with a name.
[[noreturn]] void throwLastError(std::string_view operation, std::string_view name = {});

}  // namespace vaxo::core::io::binary::raw::file_io
