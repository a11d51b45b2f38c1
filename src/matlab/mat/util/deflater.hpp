#pragma once
// A zlib deflate stream (RFC 1950 wrapper, default strategy) owned for its
// whole life: deflateInit2 in the constructor, deflateEnd in the
// destructor, every return code checked. One thread at a time.

#include <zlib.h>

namespace vaxo::matlab::mat::util {

class Deflater {
 public:
  // IoError when zlib cannot set up the stream; std::bad_alloc without memory.
  explicit Deflater(int level);
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater();

  // Back to the start of a new stream at the given level.
  void reset(int level);
  z_stream& stream() noexcept { return stream_; }
  int level() const noexcept { return level_; }

 private:
  z_stream stream_{};
  int level_;
};

}  // namespace vaxo::matlab::mat::util
