#include "importers/jpeg_reader.hpp"

#include <dlfcn.h>

#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

extern "C" {
#include <jpeglib.h>
// jerror.h after jpeglib.h, which it needs.
#include <jerror.h>
}

#include "importers/image_header.hpp"
#include "importers/loaded_library.hpp"

// libjpeg is loaded when the first JPEG is read, not with the program, and
// never closed. It reports an error by calling error_exit, which must not
// return: it jumps back into the member function that called the library,
// which then returns false. Those functions hold no object with a destructor, so the
// jump skips none, and nothing they set before a call is read after it.

namespace vaxo::importers {

struct JpegReader::State {
  std::string_view bytes;
  jpeg_error_mgr errors{};
  std::jmp_buf jump{};
  jpeg_decompress_struct info{};
  jpeg_progress_mgr progress{};  // counts the scans as the library reads them
  bool created = false;
  bool cmyk = false;  // the file holds inks, which become colours row by row
  bool decoding = false;  // past the header: a library error is one of the data
  bool oversized = false;  // larger than the library reads: its size is the caller's to refuse
  bool endsWhole = false;  // the file ends with an end marker: it was not cut
  std::uint32_t frame = 0;  // the first frame marker
  std::string_view failure;  // a literal, or the library loader's text
};

namespace {

constexpr const char* kLibrary = "libjpeg.so.62";

// The library's calls this reader makes, or none when it cannot be loaded.
struct LibJpeg {
  decltype(&::jpeg_std_error) stdError = nullptr;
  decltype(&::jpeg_CreateDecompress) createDecompress = nullptr;
  decltype(&::jpeg_destroy_decompress) destroyDecompress = nullptr;
  decltype(&::jpeg_mem_src) memSrc = nullptr;
  decltype(&::jpeg_read_header) readHeader = nullptr;
  decltype(&::jpeg_start_decompress) startDecompress = nullptr;
  decltype(&::jpeg_read_scanlines) readScanlines = nullptr;
  decltype(&::jpeg_finish_decompress) finishDecompress = nullptr;
  std::string failure;  // why it cannot be used; empty when it can
};

const LibJpeg& libJpeg() {
  static const LibJpeg jpeg = [] {
    LibJpeg loaded;
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr || !resolve(library, "jpeg_std_error", loaded.stdError) ||
        !resolve(library, "jpeg_CreateDecompress", loaded.createDecompress) ||
        !resolve(library, "jpeg_destroy_decompress", loaded.destroyDecompress) ||
        !resolve(library, "jpeg_mem_src", loaded.memSrc) || !resolve(library, "jpeg_read_header", loaded.readHeader) ||
        !resolve(library, "jpeg_start_decompress", loaded.startDecompress) ||
        !resolve(library, "jpeg_read_scanlines", loaded.readScanlines) ||
        !resolve(library, "jpeg_finish_decompress", loaded.finishDecompress)) {
      loaded.failure = loadFailure(kLibrary, "JPEG");
    }
    return loaded;
  }();
  return jpeg;
}

JpegReader::State& stateOf(j_common_ptr info) noexcept { return *static_cast<JpegReader::State*>(info->client_data); }

bool refuse(JpegReader::State& state, std::string_view why) noexcept {
  state.failure = why;
  return false;
}

// The reason for one of the library's errors. Its own text names its
// internals ("Bogus marker length"); the warning says where the fault lies
// in the loader's words. The kinds of file the format allows that the
// library does not read have codes of their own; every other error (a
// marker, a table, a segment's length or a scan's parameters that the
// format does not allow) is a fault of the header, or of the scans'
// data once the header has been read.
std::string_view errorReason(const JpegReader::State& state, const jpeg_error_mgr& errors) noexcept {
  switch (errors.msg_code) {
    case JERR_OUT_OF_MEMORY: return kNoMemory;
    // 0xC8 is reserved, no kind of file.
    case JERR_SOF_UNSUPPORTED: return errors.msg_parm.i[0] == 0xC8 ? kCorruptHeader : kLosslessOrHierarchical;
    // The tables a frame or scan names are the header's.
    case JERR_NO_QUANT_TABLE:
    case JERR_NO_HUFF_TABLE:
    case JERR_NO_ARITH_TABLE: return kCorruptHeader;
    case JERR_ARITH_NOTIMPL: return kArithmetic;
    case JERR_CONVERSION_NOTIMPL:
    case JERR_COMPONENT_COUNT: return kJpegColourSpace;
    // Factors of which one is no multiple of another (3 and 2).
    case JERR_FRACT_SAMPLE_NOTIMPL: return kJpegSampling;
    case JERR_NO_IMAGE: return kJpegWithoutImage;
    // Samples of 12 bits are the format's other depth; the library reads 8.
    // A baseline frame has 8 alone.
    case JERR_BAD_PRECISION:
      if (errors.msg_parm.i[0] == 12 && state.frame != 0xC0) return kTwelveBit;
      break;
    // A height of 0 leaves it to a DNL marker after the first scan.
    case JERR_EMPTY_IMAGE:
      if (state.info.image_height == 0 && state.info.image_width > 0 && state.info.num_components > 0) {
        return kDnlHeight;
      }
      break;
    default: break;
  }
  return state.decoding ? kCorruptData : kCorruptHeader;
}

[[noreturn]] void onError(j_common_ptr info) {
  JpegReader::State& state = stateOf(info);
  // A side past the library's 65500 pixels is past the loader's limit too,
  // which names the size; the size has been read.
  if (info->err->msg_code == JERR_IMAGE_TOO_BIG && !state.decoding) {
    state.oversized = true;
  } else {
    refuse(state, errorReason(state, *info->err));
  }
  std::longjmp(state.jump, 1);
}

// Negative levels are warnings, the others trace messages. Data that ends
// early is zeros to the library, not pixels: the file is cut, in its
// header or in the scans that the library reads to the end marker; or,
// where the file ends with an end marker, a length or a marker before it
// was changed, and the part it is in is corrupt. A
// marker met inside a scan's data (JWRN_HIT_MARKER) is not that: the file
// goes on, and every viewer shows what the library makes of it.
void onMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  if (info->err->msg_code == JWRN_JPEG_EOF) {
    JpegReader::State& state = stateOf(info);
    if (state.endsWhole) {
      refuse(state, state.decoding ? kCorruptData : kCorruptHeader);
    } else {
      refuse(state, state.decoding ? kCutData : kCutHeader);
    }
    std::longjmp(state.jump, 1);
  }
}

void quiet(j_common_ptr) {}

// Called before every step of the decoding, each row of a scan's blocks
// among them, so a scan past the limit is refused once its header has been
// read, before any of its data is decoded: as the library's own tools bound
// a progressive file, by the count of start-of-scan markers it has read.
void onProgress(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > static_cast<int>(kMaxJpegScans)) {
    JpegReader::State& state = stateOf(info);
    refuse(state, kTooManyScans);
    std::longjmp(state.jump, 1);
  }
}

// a * b / 255, rounded as the Python imaging library rounds it.
std::uint32_t mulDiv255(std::uint32_t a, std::uint32_t b) noexcept {
  const std::uint32_t t = a * b + 128;
  return ((t >> 8) + t) >> 8;
}

// The inks of a row, as the library hands them over, into ARGB words where
// they lie, as the Python imaging library converts them: the inks read
// inverted (the convention Adobe's files set), then each colour is what
// the black leaves less what its ink takes of that.
void inksToArgb(JSAMPROW row, JDIMENSION width) noexcept {
  for (JDIMENSION x = 0; x < width; ++x) {
    unsigned char* pixel = row + std::size_t{x} * 4;
    const std::uint32_t light = pixel[3];  // what the black leaves: its ink as stored, inverted
    std::uint32_t argb = 0xFF000000u;
    for (int i = 0; i < 3; ++i) argb |= (light - mulDiv255(255u - pixel[i], light)) << (16 - 8 * i);
    std::memcpy(pixel, &argb, sizeof argb);
  }
}

}  // namespace

JpegReader::JpegReader(std::string_view bytes, std::uint32_t frame) : state_(std::make_unique<State>()) {
  state_->bytes = bytes;
  state_->frame = frame;
  state_->endsWhole = bytes.size() >= 4 && bytes.ends_with("\xFF\xD9");
}

JpegReader::~JpegReader() {
  if (state_->created) libJpeg().destroyDecompress(&state_->info);
}

std::uint32_t JpegReader::width() const noexcept { return state_->info.image_width; }
std::uint32_t JpegReader::height() const noexcept { return state_->info.image_height; }
std::string_view JpegReader::failure() const noexcept { return state_->failure; }

bool JpegReader::readHeader() noexcept {
  State& state = *state_;
  const LibJpeg& jpeg = libJpeg();
  if (!jpeg.failure.empty()) return refuse(state, jpeg.failure);
  state.info.err = jpeg.stdError(&state.errors);
  state.errors.error_exit = onError;
  state.errors.emit_message = onMessage;
  state.errors.output_message = quiet;
  state.info.client_data = &state;
  state.progress.progress_monitor = onProgress;
  if (setjmp(state.jump) != 0) return state.oversized;
  jpeg.createDecompress(&state.info, JPEG_LIB_VERSION, sizeof state.info);
  state.created = true;
  state.info.progress = &state.progress;
  jpeg.memSrc(&state.info, reinterpret_cast<const unsigned char*>(state.bytes.data()),
              static_cast<unsigned long>(state.bytes.size()));
  jpeg.readHeader(&state.info, TRUE);
  if (state.info.arith_code) return refuse(state, kArithmetic);
  // Two components, or more than four: no colours the library makes.
  if (state.info.jpeg_color_space == JCS_UNKNOWN) return refuse(state, kJpegColourSpace);
  state.cmyk = state.info.jpeg_color_space == JCS_CMYK || state.info.jpeg_color_space == JCS_YCCK;
  // Four bytes a pixel: the inks, converted in place, or what reads as one
  // ARGB word in the machine's order.
  if (state.cmyk) {
    state.info.out_color_space = JCS_CMYK;
  } else {
    state.info.out_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
  }
  return true;
}

// Every block of every component is coded at least once: a progressive
// file's first DC scan gives it one code of at least one bit, a sequential
// file a DC code and an end of block, two bits or more.
bool JpegReader::dataCanHoldPixels(std::uint64_t entropyBytes) const noexcept {
  const jpeg_decompress_struct& info = state_->info;
  std::uint64_t blocks = 0;
  for (int i = 0; i < info.num_components; ++i) {
    const jpeg_component_info& component = info.comp_info[i];
    blocks += std::uint64_t{component.width_in_blocks} * component.height_in_blocks;
  }
  const std::uint64_t bitsPerBlock = info.progressive_mode ? 1 : 2;
  return blocks * bitsPerBlock <= entropyBytes * 8;
}

bool JpegReader::startDecoding() noexcept {
  State& state = *state_;
  const LibJpeg& jpeg = libJpeg();
  state.decoding = true;
  if (setjmp(state.jump) != 0) return false;
  jpeg.startDecompress(&state.info);
  return true;
}

bool JpegReader::decodeInto(std::uint32_t* argb) noexcept {
  State& state = *state_;
  const LibJpeg& jpeg = libJpeg();
  if (setjmp(state.jump) != 0) return false;
  while (state.info.output_scanline < state.info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(argb + std::size_t{state.info.output_scanline} * state.info.output_width);
    jpeg.readScanlines(&state.info, &row, 1);
    if (state.cmyk) inksToArgb(row, state.info.output_width);
  }
  jpeg.finishDecompress(&state.info);
  return true;
}

}  // namespace vaxo::importers
