// Bytes as a texture image: the header read and the check of its size
// against the bytes, then libjpeg-turbo's decoding of JPEG, stb_image's of
// BMP, GIF and PNG, and our packing into ARGB words. An image that loads or
// comes out 0 x 0 is fine; a crash, an over-read or undefined behaviour is
// not.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/util/report.hpp"
#include "importers/image_loader.hpp"

namespace {

class Quiet final : public vaxo::core::util::report::Sink {
 public:
  void write(vaxo::core::util::report::Stream, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Quiet quiet;
  static const vaxo::core::util::report::ScopedSink silenced(quiet);
  // Sides up to 1024: a GIF's codes or a PNG's deflate can stand for a
  // thousand pixels a byte, legitimately, and their decoding is long; the
  // decoders' paths are the same.
  const auto image =
      vaxo::importers::decodeImage(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", 1024);
  if (image->pixelsArgb.size() != std::size_t{image->width} * image->height) __builtin_trap();
  return 0;
}
