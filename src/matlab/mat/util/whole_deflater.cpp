#include "matlab/mat/util/whole_deflater.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "util/errors.hpp"

namespace vaxo::matlab::mat::util {

WholeDeflater::WholeDeflater(int level) : compressor_(libdeflate_alloc_compressor(std::clamp(level, 1, 9))) {
  if (compressor_ == nullptr) throw std::bad_alloc();
}

WholeDeflater::~WholeDeflater() { libdeflate_free_compressor(compressor_); }

namespace {

constexpr std::size_t kStoredBlock = 65535;
// A stored block's header: its type bits padded to a byte, LEN and NLEN.
constexpr std::size_t kStoredHeader = 5;

[[noreturn]] void tooShort() { throw vaxo::util::IoError("compressed stream larger than its buffer"); }

}  // namespace

std::size_t WholeDeflater::bound(std::size_t n) noexcept {
  return libdeflate_zlib_compress_bound(nullptr, n) + kStoredHeader * (n / kStoredBlock + 1);
}

std::size_t WholeDeflater::compress(std::span<const std::byte> input, std::span<std::byte> output) {
  const std::size_t written =
      libdeflate_zlib_compress(compressor_, input.data(), input.size(), output.data(), output.size());
  if (written == 0) tooShort();
  return written;
}

std::size_t WholeDeflater::compress(std::span<const std::byte> prefix, std::span<const std::byte> bulk,
                                    std::span<std::byte> output) {
  if (prefix.empty()) return compress(bulk, output);
  // Stored blocks do not compress: a prefix alone is the whole input.
  if (bulk.empty()) return compress(prefix, output);
  // The zlib header of the fastest levels (window 32 KiB, no dictionary),
  // the prefix in stored blocks that are not final, the bulk as libdeflate's
  // raw stream, which ends with the final block, and the Adler-32 of both.
  constexpr std::size_t kWrapper = 2 + 4;
  std::size_t at = 0;
  const auto put = [&](std::uint8_t byte) { output[at++] = static_cast<std::byte>(byte); };
  if (output.size() < kWrapper + prefix.size() + kStoredHeader * (prefix.size() / kStoredBlock + 1)) tooShort();
  put(0x78);
  put(0x01);
  for (std::size_t done = 0; done < prefix.size();) {
    const std::size_t n = std::min(kStoredBlock, prefix.size() - done);
    put(0x00);  // not final, stored
    put(static_cast<std::uint8_t>(n));
    put(static_cast<std::uint8_t>(n >> 8));
    put(static_cast<std::uint8_t>(~n));
    put(static_cast<std::uint8_t>(~n >> 8));
    std::memcpy(output.data() + at, prefix.data() + done, n);
    at += n;
    done += n;
  }
  const std::size_t written =
      libdeflate_deflate_compress(compressor_, bulk.data(), bulk.size(), output.data() + at, output.size() - at - 4);
  if (written == 0) tooShort();
  at += written;
  std::uint32_t adler = libdeflate_adler32(1, prefix.data(), prefix.size());
  adler = libdeflate_adler32(adler, bulk.data(), bulk.size());
  for (int shift = 24; shift >= 0; shift -= 8) put(static_cast<std::uint8_t>(adler >> shift));
  return at;
}

}  // namespace vaxo::matlab::mat::util
