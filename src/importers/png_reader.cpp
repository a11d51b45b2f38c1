#include "importers/png_reader.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <png.h>

#include "importers/image_header.hpp"
#include "importers/loaded_library.hpp"
#include "importers/png_chunks.hpp"

// libpng is loaded when the first PNG is read, not with the program, and
// never closed. Its progressive reader is fed the chunks the pixels need
// (png_chunks.hpp), each of the others left out unread: the reader holds a
// chunk other than IDAT whole before it looks at it, so one that it is
// handed comes in one piece, and the image data in slices, so that it
// stops where the picture does: a row callback counts the rows, and once
// the last has come nothing more is handed over, and nothing the library
// still finds in what it has (a stream that goes on, a chunk that follows)
// refuses the picture. It reports an error by calling the error function,
// which must not return: it jumps back into decodeInto. decodeInto holds
// no object with a destructor between the jump's start and its landing,
// and what it reads after the jump lives in State.

namespace vaxo::importers {

struct PngReader::State {
  std::string_view bytes;
  std::jmp_buf jump{};
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::uint32_t* argb = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool started = false;      // the header was read: a fault is one of the data
  int lastPass = 0;          // 6 for an interlaced picture
  bool done = false;         // the last row of the last pass has come
  bool fileEnded = false;    // no chunk follows the last one walked: the file ends there
  std::string_view failure;  // a literal, or the library loader's text
};

namespace {

constexpr const char* kLibrary = "libpng16.so.16";
// The image data is handed over in slices of this size: large enough that
// the calls cost nothing beside the decoding.
constexpr std::size_t kSlice = 16384;

// The library's calls this reader makes, or none when it cannot be loaded.
struct LibPng {
  decltype(&::png_create_read_struct) createReadStruct = nullptr;
  decltype(&::png_create_info_struct) createInfoStruct = nullptr;
  decltype(&::png_destroy_read_struct) destroyReadStruct = nullptr;
  decltype(&::png_set_crc_action) setCrcAction = nullptr;
  decltype(&::png_set_option) setOption = nullptr;
  decltype(&::png_set_benign_errors) setBenignErrors = nullptr;
  decltype(&::png_set_progressive_read_fn) setProgressiveReadFn = nullptr;
  decltype(&::png_get_progressive_ptr) getProgressivePtr = nullptr;
  decltype(&::png_get_error_ptr) getErrorPtr = nullptr;
  decltype(&::png_process_data) processData = nullptr;
  decltype(&::png_progressive_combine_row) combineRow = nullptr;
  decltype(&::png_get_IHDR) getIhdr = nullptr;
  decltype(&::png_get_rowbytes) getRowbytes = nullptr;
  decltype(&::png_set_expand) setExpand = nullptr;
  decltype(&::png_set_strip_16) setStrip16 = nullptr;
  decltype(&::png_set_gray_to_rgb) setGrayToRgb = nullptr;
  decltype(&::png_set_add_alpha) setAddAlpha = nullptr;
  decltype(&::png_set_bgr) setBgr = nullptr;
  decltype(&::png_set_interlace_handling) setInterlaceHandling = nullptr;
  decltype(&::png_read_update_info) readUpdateInfo = nullptr;
  std::string failure;  // why it cannot be used; empty when it can
};

const LibPng& libPng() {
  static const LibPng png = [] {
    LibPng loaded;
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr || !resolve(library, "png_create_read_struct", loaded.createReadStruct) ||
        !resolve(library, "png_create_info_struct", loaded.createInfoStruct) ||
        !resolve(library, "png_destroy_read_struct", loaded.destroyReadStruct) ||
        !resolve(library, "png_set_crc_action", loaded.setCrcAction) ||
        !resolve(library, "png_set_option", loaded.setOption) ||
        !resolve(library, "png_set_benign_errors", loaded.setBenignErrors) ||
        !resolve(library, "png_set_progressive_read_fn", loaded.setProgressiveReadFn) ||
        !resolve(library, "png_get_progressive_ptr", loaded.getProgressivePtr) ||
        !resolve(library, "png_get_error_ptr", loaded.getErrorPtr) ||
        !resolve(library, "png_process_data", loaded.processData) ||
        !resolve(library, "png_progressive_combine_row", loaded.combineRow) ||
        !resolve(library, "png_get_IHDR", loaded.getIhdr) || !resolve(library, "png_get_rowbytes", loaded.getRowbytes) ||
        !resolve(library, "png_set_expand", loaded.setExpand) || !resolve(library, "png_set_strip_16", loaded.setStrip16) ||
        !resolve(library, "png_set_gray_to_rgb", loaded.setGrayToRgb) ||
        !resolve(library, "png_set_add_alpha", loaded.setAddAlpha) || !resolve(library, "png_set_bgr", loaded.setBgr) ||
        !resolve(library, "png_set_interlace_handling", loaded.setInterlaceHandling) ||
        !resolve(library, "png_read_update_info", loaded.readUpdateInfo)) {
      loaded.failure = loadFailure(kLibrary, "PNG");
    }
    return loaded;
  }();
  return png;
}

PngReader::State& stateOf(png_structp png) noexcept {
  return *static_cast<PngReader::State*>(libPng().getProgressivePtr(png));
}

// The library's texts name its internals ("IDAT: invalid distance too far
// back"); the warning says where the fault lies in the loader's words. The
// error pointer is the state, set before the progressive pointer is.
[[noreturn]] void onError(png_structp png, png_const_charp) {
  auto& state = *static_cast<PngReader::State*>(libPng().getErrorPtr(png));
  if (!state.done) state.failure = state.started ? kCorruptData : kCorruptHeader;
  std::longjmp(state.jump, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Every picture becomes 8-bit BGRA, which reads as one ARGB word on a
// little-endian machine and is turned round on another.
void onHeader(png_structp png, png_infop info) {
  PngReader::State& state = stateOf(png);
  const LibPng& lib = libPng();
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int colorType = 0;
  int interlace = 0;
  lib.getIhdr(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  if (width != state.width || height != state.height) onError(png, nullptr);
  lib.setExpand(png);
  lib.setStrip16(png);
  lib.setGrayToRgb(png);
  lib.setAddAlpha(png, 0xFF, PNG_FILLER_AFTER);
  lib.setBgr(png);
  lib.setInterlaceHandling(png);
  lib.readUpdateInfo(png, info);
  if (lib.getRowbytes(png, info) != std::size_t{width} * 4) onError(png, nullptr);
  state.started = true;
  state.lastPass = interlace != PNG_INTERLACE_NONE ? 6 : 0;
}

// Each pass the library makes (of an interlaced picture, those whose
// columns hold pixels, the last always among them) calls this once for
// every row of the picture, in order, with no row where the pass has no
// pixels in it.
void onRow(png_structp png, png_bytep row, png_uint_32 rowNumber, int pass) {
  PngReader::State& state = stateOf(png);
  if (state.done || rowNumber >= state.height) return;
  if (row != nullptr) {
    std::uint32_t* target = state.argb + std::size_t{rowNumber} * state.width;
    libPng().combineRow(png, reinterpret_cast<png_bytep>(target), row);
  }
  if (pass == state.lastPass && rowNumber == state.height - 1) state.done = true;
}

void onEnd(png_structp, png_infop) {}

// Hands the library bytes it only reads; the cast drops a const it keeps.
void feed(PngReader::State& state, std::string_view bytes) {
  libPng().processData(state.png, state.info, reinterpret_cast<png_bytep>(const_cast<char*>(bytes.data())),
                       bytes.size());
}

void feedChunks(PngReader::State& state) {
  feed(state, state.bytes.substr(0, 8));  // the signature
  PngChunks chunks(state.bytes);
  for (PngChunk chunk; !state.done && chunks.next(chunk);) {
    const auto end = static_cast<std::size_t>(chunk.bytes.data() + chunk.bytes.size() - state.bytes.data());
    state.fileEnded = state.bytes.size() - end < 8;  // room for no chunk's length and type
    if (!chunk.needed) continue;
    if (chunk.type != "IDAT") {
      feed(state, chunk.bytes);
      continue;
    }
    // The library takes data that does not inflate for a checksum that
    // does not match, a benign error; the checksum is not checked here, so
    // such data is corrupt, which an error says.
    libPng().setBenignErrors(state.png, 0);
    for (std::size_t at = 0; at < chunk.bytes.size() && !state.done; at += kSlice) {
      feed(state, chunk.bytes.substr(at, kSlice));
    }
  }
}

}  // namespace

PngReader::PngReader(std::string_view bytes) : state_(std::make_unique<State>()) { state_->bytes = bytes; }

PngReader::~PngReader() {
  if (state_->png != nullptr) libPng().destroyReadStruct(&state_->png, &state_->info, nullptr);
}

std::string_view PngReader::failure() const noexcept { return state_->failure; }

bool PngReader::decodeInto(std::uint32_t* argb, std::uint32_t width, std::uint32_t height) noexcept {
  State& state = *state_;
  const LibPng& lib = libPng();
  if (!lib.failure.empty()) {
    state.failure = lib.failure;
    return false;
  }
  state.argb = argb;
  state.width = width;
  state.height = height;
  // The library may fail while it makes its decoder, before there is one;
  // a failure lands here again.
  if (setjmp(state.jump) == 0) {
    state.png = lib.createReadStruct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (state.png == nullptr) {
      state.failure = kNoMemory;
      return false;
    }
    state.info = lib.createInfoStruct(state.png);
    if (state.info == nullptr) onError(state.png, nullptr);
    // Checksums are left unchecked, as other readers leave them; a fault of
    // an ancillary chunk is a warning and the chunk is skipped.
    lib.setCrcAction(state.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    lib.setOption(state.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    lib.setBenignErrors(state.png, 1);
    lib.setProgressiveReadFn(state.png, &state, onHeader, onRow, onEnd);
    feedChunks(state);
  }
  // Without a fault, the rows stop where the image data does: where the
  // file ends, it is cut; where another chunk follows, the data ended.
  if (!state.done) {
    if (state.failure.empty()) {
      state.failure = !state.started ? kCutHeader : state.fileEnded ? kCutData : kEndsBeforeLastPixel;
    }
    return false;
  }
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) argb[i] = __builtin_bswap32(argb[i]);
  }
  return true;
}

}  // namespace vaxo::importers
