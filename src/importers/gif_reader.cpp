#include "importers/gif_reader.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gif_lib.h>

#include "importers/image_header.hpp"
#include "importers/loaded_library.hpp"

// giflib is loaded when the first GIF is read, not with the program, and
// never closed. It reads the bytes through an input function that hands it
// what it asks for from the view and no more, so where the library is in
// the file is always known here: the bounds are taken from the bytes left
// after the frame's descriptor, which is what the library has read. Its
// calls report a failure by a return value and an error code; none jumps.
// The code does not tell every failure apart (a file that ends where the
// library reads its frame's code size gets none; a code size it does not
// take, the code of a failed read), so the reasons are taken from where
// the library is in the bytes and what it read last.

namespace vaxo::importers {

struct GifReader::State {
  std::string_view bytes;
  std::size_t at = 0;  // the next byte the library reads
  GifFileType* gif = nullptr;
  std::uint32_t width = 0;  // of the picture
  std::uint32_t height = 0;
  std::uint32_t left = 0;  // of the first frame
  std::uint32_t top = 0;
  std::uint32_t frameWidth = 0;
  std::uint32_t frameHeight = 0;
  bool interlaced = false;
  int transparent = -1;      // the index a graphic control extension made transparent
  std::size_t data = 0;      // where the frame's data blocks start
  bool cut = false;          // the library asked for bytes past the end
  bool endsWhole = false;    // the file ends with a trailer: it was not cut
  std::string_view shortfall;
  std::string_view failure;  // a literal, the library loader's text, or `text`
  std::string text;          // a reason that names a number of the file
};

namespace {

constexpr const char* kLibrary = "libgif.so.7";
constexpr int kGraphicControl = 0xF9;

// The library's calls this reader makes, or none when it cannot be loaded.
struct LibGif {
  decltype(&::DGifOpen) open = nullptr;
  decltype(&::DGifCloseFile) close = nullptr;
  decltype(&::DGifGetRecordType) getRecordType = nullptr;
  decltype(&::DGifGetImageDesc) getImageDesc = nullptr;
  decltype(&::DGifGetLine) getLine = nullptr;
  decltype(&::DGifGetExtension) getExtension = nullptr;
  decltype(&::DGifGetExtensionNext) getExtensionNext = nullptr;
  std::string failure;  // why it cannot be used; empty when it can
};

const LibGif& libGif() {
  static const LibGif gif = [] {
    LibGif loaded;
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr || !resolve(library, "DGifOpen", loaded.open) ||
        !resolve(library, "DGifCloseFile", loaded.close) ||
        !resolve(library, "DGifGetRecordType", loaded.getRecordType) ||
        !resolve(library, "DGifGetImageDesc", loaded.getImageDesc) || !resolve(library, "DGifGetLine", loaded.getLine) ||
        !resolve(library, "DGifGetExtension", loaded.getExtension) ||
        !resolve(library, "DGifGetExtensionNext", loaded.getExtensionNext)) {
      loaded.failure = loadFailure(kLibrary, "GIF");
    }
    return loaded;
  }();
  return gif;
}

int readInput(GifFileType* gif, GifByteType* into, int length) {
  auto& state = *static_cast<GifReader::State*>(gif->UserData);
  const auto asked = static_cast<std::size_t>(std::max(length, 0));
  const std::size_t count = std::min(asked, state.bytes.size() - state.at);
  std::memcpy(into, state.bytes.data() + state.at, count);
  state.at += count;
  if (count < asked) state.cut = true;
  return static_cast<int>(count);
}

// Up to the frame's data the file is its header; after, its data. Where the
// library read past the end, the file is cut, whatever the code says; but
// where it ends with a trailer, a length before it was changed. Else
// its open reports a screen that it could not make room for as no screen
// descriptor, and a record of no kind the format has as a wrong record.
std::string_view headerFailure(const GifReader::State& state, int error) noexcept {
  if (state.cut) return state.endsWhole ? kCorruptHeader : kCutHeader;
  switch (error) {
    case D_GIF_ERR_NO_SCRN_DSCR:
    case D_GIF_ERR_NOT_ENOUGH_MEM: return kNoMemory;
    default: return kCorruptHeader;
  }
}

// Whether the library has read a block of length 0, the end of the
// frame's data, among the blocks it has read of it.
bool readEndOfData(const GifReader::State& state) noexcept {
  for (std::size_t at = state.data; at < state.at;) {
    const auto length = static_cast<unsigned char>(state.bytes[at]);
    if (length == 0) return true;
    at += 1 + std::size_t{length};
  }
  return false;
}

// The library's decoding reports an end code before the last pixel as end
// of file too soon, and a block of length 0 there as an image defect, as
// it does a code that stands for nothing yet.
std::string_view dataFailure(const GifReader::State& state, int error) noexcept {
  if (state.cut) return state.endsWhole ? kCorruptData : kCutData;
  switch (error) {
    case D_GIF_ERR_EOF_TOO_SOON: return kEndsBeforeLastPixel;
    case D_GIF_ERR_IMAGE_DEFECT: return readEndOfData(state) ? kEndsBeforeLastPixel : kCorruptData;
    case D_GIF_ERR_NOT_ENOUGH_MEM: return kNoMemory;
    default: return kCorruptData;
  }
}

// The records before the first frame: extensions, of which only a graphic
// control block matters (its flags, then the transparent index in its
// fourth byte, as the Python imaging library reads it whatever the block's
// length), and then the frame's descriptor with its colour table.
bool readToFrame(GifReader::State& state, const LibGif& lib) noexcept {
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (lib.getRecordType(state.gif, &type) == GIF_ERROR) {
      state.failure = headerFailure(state, state.gif->Error);
      return false;
    }
    if (type == IMAGE_DESC_RECORD_TYPE) break;
    if (type != EXTENSION_RECORD_TYPE) {
      state.failure = kGifWithoutFrame;
      return false;
    }
    int code = 0;
    GifByteType* block = nullptr;
    if (lib.getExtension(state.gif, &code, &block) == GIF_ERROR) {
      state.failure = headerFailure(state, state.gif->Error);
      return false;
    }
    if (code == kGraphicControl && block != nullptr && block[0] >= 4 && (block[1] & 1) != 0) {
      state.transparent = block[4];
    }
    while (block != nullptr) {
      if (lib.getExtensionNext(state.gif, &block) == GIF_ERROR) {
        state.failure = headerFailure(state, state.gif->Error);
        return false;
      }
    }
  }
  if (lib.getImageDesc(state.gif) == GIF_ERROR) {
    // The descriptor and its table read whole, the library reads the
    // frame's minimum code size last, and refuses one past 8 with the code
    // of a failed read: its pixels are 8-bit indices, and a frame of a
    // larger code size (other readers decode up to 11) is not read.
    const auto codeSize = static_cast<unsigned char>(state.bytes[state.at - 1]);
    if (!state.cut && state.gif->Error == D_GIF_ERR_READ_FAILED && codeSize > 8) {
      state.text = fmt::format(fmt::runtime(kGifCodeSize), codeSize);
      state.failure = state.text;
    } else {
      state.failure = headerFailure(state, state.gif->Error);
    }
    return false;
  }
  state.data = state.at;
  return true;
}

// The frame's data blocks from `at`, stepped over by their lengths to the
// block of length 0: false where the file ends first.
bool blocksEnd(std::string_view bytes, std::size_t at) noexcept {
  while (at < bytes.size()) {
    const auto length = static_cast<unsigned char>(bytes[at]);
    if (length == 0) return true;
    at += 1 + std::size_t{length};
  }
  return false;
}

// Whether the frame's LZW codes, up to its last pixel, all stand for a
// string: giflib decodes a code past the next one to be defined into
// pixels of its own making, where the Python imaging library refuses the
// file. Only the codes' widths and the lengths of their strings are kept,
// as the decoder keeps them: the table grows by one after every code that
// follows another, its codes widen when it fills a width, up to 12 bits,
// and a clear code starts it again. Whatever else is wrong with the data
// (an end too early, a file cut) the library finds itself.
bool codesDefined(std::string_view bytes, std::size_t at, std::uint32_t codeSize, std::uint64_t pixels) noexcept {
  if (codeSize < 2 || codeSize > 8) return true;  // the library's own to refuse
  const std::uint32_t clear = 1U << codeSize;
  std::array<std::uint16_t, 4096> lengths{};
  std::uint32_t width = codeSize + 1;
  std::uint32_t next = clear + 2;
  std::uint32_t last = 4096;  // none since a clear code
  std::uint64_t made = 0;
  std::uint32_t bits = 0;
  std::uint32_t held = 0;
  for (std::uint32_t i = 0; i < clear; ++i) lengths[i] = 1;
  std::size_t left = 0;  // of the block being read
  while (made < pixels) {
    while (held < width) {
      if (left == 0) {
        if (at >= bytes.size()) return true;
        left = static_cast<unsigned char>(bytes[at++]);
        if (left == 0) return true;
      }
      if (at >= bytes.size()) return true;
      bits |= std::uint32_t{static_cast<unsigned char>(bytes[at++])} << held;
      held += 8;
      --left;
    }
    const std::uint32_t code = bits & ((1U << width) - 1);
    bits >>= width;
    held -= width;
    if (code == clear) {
      width = codeSize + 1;
      next = clear + 2;
      last = 4096;
      continue;
    }
    if (code == clear + 1) return true;
    // A code is the next one to be defined only after another.
    if (code > next || (code == next && last == 4096)) return false;
    const std::uint32_t length = code == next ? lengths[last] + 1U : lengths[code];
    if (last != 4096 && next < 4096) {
      lengths[next] = static_cast<std::uint16_t>(std::min<std::uint32_t>(lengths[last] + 1U, 4096));
      ++next;
      if (next == (1U << width) && width < 12) ++width;
    }
    made += length;
    last = code;
  }
  return true;
}

}  // namespace

GifReader::GifReader(std::string_view bytes) : state_(std::make_unique<State>()) { state_->bytes = bytes; }

GifReader::~GifReader() {
  if (state_->gif != nullptr) libGif().close(state_->gif, nullptr);
}

std::uint32_t GifReader::width() const noexcept { return state_->width; }
std::uint32_t GifReader::height() const noexcept { return state_->height; }
std::string_view GifReader::shortfall() const noexcept { return state_->shortfall; }
std::string_view GifReader::failure() const noexcept { return state_->failure; }

bool GifReader::readHeader() noexcept {
  State& state = *state_;
  const LibGif& lib = libGif();
  if (!lib.failure.empty()) {
    state.failure = lib.failure;
    return false;
  }
  state.endsWhole = state.bytes.size() > 13 && state.bytes.back() == '\x3B';
  int error = 0;
  state.gif = lib.open(&state, readInput, &error);
  if (state.gif == nullptr) {
    state.failure = headerFailure(state, error);
    return false;
  }
  if (!readToFrame(state, lib)) return false;
  const GifImageDesc& frame = state.gif->Image;
  state.left = static_cast<std::uint32_t>(frame.Left);
  state.top = static_cast<std::uint32_t>(frame.Top);
  state.frameWidth = static_cast<std::uint32_t>(frame.Width);
  state.frameHeight = static_cast<std::uint32_t>(frame.Height);
  state.interlaced = frame.Interlace;
  state.width = std::max(static_cast<std::uint32_t>(state.gif->SWidth), state.left + state.frameWidth);
  state.height = std::max(static_cast<std::uint32_t>(state.gif->SHeight), state.top + state.frameHeight);
  // The library has read the frame's minimum code size; its data is among
  // the bytes left. A code of w bits stands for at most 2^w pixels, and
  // 2^w / w is largest at the longest code, 12 bits.
  const std::uint64_t framePixels = std::uint64_t{state.frameWidth} * state.frameHeight;
  const std::uint64_t left = state.bytes.size() - state.at;
  const std::uint64_t uncovered = std::uint64_t{state.width} * state.height - framePixels;
  if (uncovered > kGifUncovered) {
    state.shortfall = kDeclaresMoreThanItHolds;
  } else if (framePixels * 12 > left * 8 * 4096) {
    state.shortfall = state.endsWhole ? kDeclaresMoreThanItHolds : kCutData;
  }
  return true;
}

bool GifReader::decodeInto(std::uint32_t* argb) noexcept {
  State& state = *state_;
  const LibGif& lib = libGif();
  const GifImageDesc& frame = state.gif->Image;
  const ColorMapObject* table = frame.ColorMap != nullptr ? frame.ColorMap : state.gif->SColorMap;
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    if (table == nullptr) {
      colours[i] = 0xFF000000U | static_cast<std::uint32_t>(i) * 0x010101U;
    } else if (i < static_cast<std::size_t>(table->ColorCount)) {
      const GifColorType& c = table->Colors[i];
      colours[i] = 0xFF000000U | std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
    } else {
      colours[i] = 0xFF000000U;
    }
  }
  if (state.transparent >= 0) colours[static_cast<std::size_t>(state.transparent)] &= 0x00FFFFFFU;
  // What the frame does not cover, as the Python imaging library fills it.
  const std::size_t background = state.transparent >= 0 ? static_cast<std::size_t>(state.transparent) : 0;
  std::fill(argb, argb + std::size_t{state.width} * state.height, colours[background]);
  // A frame of no pixels has its data blocks all the same: the file is cut
  // where it ends inside them.
  if (state.frameWidth == 0 || state.frameHeight == 0) {
    if (blocksEnd(state.bytes, state.data)) return true;
    state.failure = state.endsWhole ? kCorruptData : kCutData;
    return false;
  }
  const auto codeSize = static_cast<unsigned char>(state.bytes[state.data - 1]);
  if (!codesDefined(state.bytes, state.data, codeSize, std::uint64_t{state.frameWidth} * state.frameHeight)) {
    state.failure = kCorruptData;
    return false;
  }
  std::vector<GifPixelType> line;
  try {
    line.resize(state.frameWidth);
  } catch (const std::bad_alloc&) {
    state.failure = kNoMemory;
    return false;
  }
  // An interlaced frame's rows come in four passes: every eighth from row
  // 0, every eighth from row 4, every fourth from row 2, every second from
  // row 1.
  struct Pass {
    std::uint32_t first;
    std::uint32_t step;
  };
  static constexpr Pass kInterlaced[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  static constexpr Pass kSequential[] = {{0, 1}};
  const std::span<const Pass> passes = state.interlaced ? std::span<const Pass>(kInterlaced) : kSequential;
  for (const Pass& pass : passes) {
    for (std::uint32_t y = pass.first; y < state.frameHeight; y += pass.step) {
      if (lib.getLine(state.gif, line.data(), static_cast<int>(state.frameWidth)) == GIF_ERROR) {
        state.failure = dataFailure(state, state.gif->Error);
        return false;
      }
      std::uint32_t* row = argb + std::size_t{state.top + y} * state.width + state.left;
      for (std::uint32_t x = 0; x < state.frameWidth; ++x) row[x] = colours[line[x]];
    }
  }
  return true;
}

}  // namespace vaxo::importers
