#include "importers/png_chunks.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Invariants: at_ never passes the file's size; every read is of bytes
// below it; offsets are 64-bit, so no sum of a 32-bit length wraps.

namespace vaxo::importers {

namespace {

constexpr std::uint64_t kChunkHeader = 8;  // length, type
constexpr std::uint64_t kChecksum = 4;

std::uint32_t be32(std::string_view bytes, std::uint64_t at) noexcept {
  std::uint32_t value = 0;
  for (std::uint64_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

bool PngChunks::next(PngChunk& chunk) noexcept {
  if (ended_ || file_.size() < at_ || file_.size() - at_ < kChunkHeader) {
    ended_ = true;
    return false;
  }
  const std::uint64_t length = be32(file_, at_);
  const std::string_view type = file_.substr(static_cast<std::size_t>(at_ + 4), 4);
  if (type == "IEND" || (inData_ && type != "IDAT")) {
    ended_ = true;
    return false;
  }
  const std::uint64_t left = file_.size() - at_ - kChunkHeader;
  const std::uint64_t end = at_ + kChunkHeader + std::min(length + kChecksum, left);
  chunk.type = type;
  chunk.bytes = file_.substr(static_cast<std::size_t>(at_), static_cast<std::size_t>(end - at_));
  chunk.dataBytes = std::min(length, left);
  chunk.pastEnd = length > left;
  chunk.needed = type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT";
  inData_ = type == "IDAT";
  ended_ = chunk.pastEnd;
  at_ = end;
  return true;
}

}  // namespace vaxo::importers
