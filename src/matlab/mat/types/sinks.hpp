#pragma once
// The factories of the sinks: a buffer sink over a caller's byte buffer, an
// output-stream sink over a stream (the deflating stream of writeDeflated),
// and the streaming file sink that writes a new file through a 32 KiB
// write buffer and can move back to patch bytes already written.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "matlab/mat/types/sink.hpp"

namespace vaxo::matlab::mat::types {

class Sinks {
 public:
  // Writes into buffer from its position; the buffer never grows
  // (BufferOverflowError when it is full) and keeps its own byte order.
  static std::unique_ptr<Sink> wrap(const util::BufferPtr& buffer);
  // Writes into stream (owned); size is the requested internal buffer
  // size before the minimum of 1024 is applied.
  static std::unique_ptr<Sink> wrapNonSeeking(std::unique_ptr<OutputStream> stream, std::int32_t size);
  // A new file for file, written under a temporary name beside it and put
  // in place by a close() that succeeds, as vaxo::util::ReplacingFile writes
  // it (missing parent folders made); until then what stood there stays.
  // The IoErrors of ReplacingFile for a place that takes no such file.
  static std::unique_ptr<Sink> newStreamingFile(const std::filesystem::path& file);
  // Writes into the existing file at file from its start, emptying it; the
  // file stays the one that was there, with its locks. IoError with the
  // system's reason when it cannot be opened.
  static std::unique_ptr<Sink> openStreamingFile(const std::filesystem::path& file);
  // The same over fd, a regular file open for writing, which the sink takes
  // over; name is what write failures name.
  static std::unique_ptr<Sink> adoptStreamingFile(int fd, const std::filesystem::path& name);

  static void deleteFileIfExists(const std::filesystem::path& file);
  static void createParentDirs(const std::filesystem::path& file);
};

}  // namespace vaxo::matlab::mat::types
