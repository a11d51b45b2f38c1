#include "matlab/mat/util/whole_deflater.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <new>

#include "core/util/errors.hpp"

namespace vaxo::matlab::mat::util {

WholeDeflater::WholeDeflater(int level) : compressor_(libdeflate_alloc_compressor(std::clamp(level, 1, 9))) {
  if (compressor_ == nullptr) throw std::bad_alloc();
}

WholeDeflater::~WholeDeflater() { libdeflate_free_compressor(compressor_); }

std::size_t WholeDeflater::bound(std::size_t n) noexcept { return libdeflate_zlib_compress_bound(nullptr, n); }

std::size_t WholeDeflater::compress(std::span<const std::byte> input, std::span<std::byte> output) {
  const std::size_t written =
      libdeflate_zlib_compress(compressor_, input.data(), input.size(), output.data(), output.size());
  if (written == 0) throw core::util::IoError("compressed stream larger than its buffer");
  return written;
}

}  // namespace vaxo::matlab::mat::util
