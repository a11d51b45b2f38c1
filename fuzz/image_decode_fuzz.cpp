// Bytes as a texture image: the header read and the check of its size
// against its image data, then libjpeg-turbo's decoding of JPEG, libpng's
// of PNG, giflib's of GIF and ours of BMP, into ARGB words, at
// the loader's own limits. An image that loads or comes out 0 x 0 is fine;
// a crash, an over-read or undefined behaviour is not, and neither is an
// input that costs more memory or time than the fuzzer allows: what an
// image may cost follows its bytes, so the fuzzer's limits find the files
// that cost more.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "importers/image_loader.hpp"
#include "util/report.hpp"

namespace {

class Quiet final : public vaxo::util::report::Sink {
 public:
  void write(vaxo::util::report::Stream, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Quiet quiet;
  static const vaxo::util::report::ScopedSink silenced(quiet);
  const auto image = vaxo::importers::decodeImage(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  if (image->pixelsArgb.size() != std::size_t{image->width} * image->height) __builtin_trap();
  return 0;
}
