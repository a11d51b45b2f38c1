/*
 * Sets up, restarts and ends one zlib stream, so that one object can compress several streams in
 * turn without a new deflateInit2.
 */
#include "matlab/mat/util/deflater.hpp"

#include <new>
#include <string>

#include "util/errors.hpp"

namespace vaxo::matlab::mat::util {

Deflater::Deflater(int level) : level_(level) {
  const int result = deflateInit2(&stream_, level, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  if (result != Z_OK) throw vaxo::util::IoError("zlib deflateInit failed (" + std::to_string(result) + ")");
}

Deflater::~Deflater() { deflateEnd(&stream_); }

void Deflater::reset(int level) {
  int result = deflateReset(&stream_);
  // The reset comes first, so no input of the previous stream is pending when the level changes.
  if (result == Z_OK && level != level_) result = deflateParams(&stream_, level, Z_DEFAULT_STRATEGY);
  if (result != Z_OK) throw vaxo::util::IoError("zlib deflateReset failed (" + std::to_string(result) + ")");
  level_ = level;
}

}  // namespace vaxo::matlab::mat::util
