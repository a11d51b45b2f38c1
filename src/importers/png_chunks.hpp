#pragma once
// The chunks of a PNG file up to the end of its image data, in file order,
// as its decoder is fed them (png_reader.hpp) and as its header is checked
// (image_header.hpp), so that both read the file alike. The walk ends after
// the run of IDAT chunks, at IEND, where the file ends, or after a chunk
// that declares more data than the file holds. Of the chunks met, the
// decoder needs IHDR, PLTE, tRNS and IDAT; every other one (text, profiles,
// private ones) is only stepped over by its length, never read, so that
// however large it is it costs nothing. A later IDAT, after another chunk,
// is not read: image data is one run of chunks.
//
// The file is borrowed for the walk's life. Never reads past its end.
//
//   PngChunks chunks(file);
//   for (PngChunk chunk; chunks.next(chunk);) if (chunk.needed) feed(chunk.bytes);

#include <cstdint>
#include <string_view>

namespace vaxo::importers {

struct PngChunk {
  std::string_view type;
  // Its length, type, data and checksum, as far as the file holds them.
  std::string_view bytes;
  // The bytes of its data that the file holds.
  std::uint64_t dataBytes = 0;
  // Its length declares more data than the file holds after it.
  bool pastEnd = false;
  // The decoder is fed it.
  bool needed = false;
};

class PngChunks {
 public:
  // The whole file, its signature first.
  explicit PngChunks(std::string_view file) noexcept : file_(file) {}

  // The next chunk, or false when the walk has ended.
  bool next(PngChunk& chunk) noexcept;

 private:
  std::string_view file_;
  std::uint64_t at_ = 8;  // the next chunk's start, past the signature
  bool inData_ = false;   // within the run of IDAT chunks
  bool ended_ = false;
};

}  // namespace vaxo::importers
