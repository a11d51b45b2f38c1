#pragma once
// Compresses a whole buffer in one call into a zlib stream (RFC 1950
// wrapper around one deflate stream), with libdeflate: about two and a half
// times zlib's speed at the same level on the export's columns, within a
// twentieth of its size, and readable by every zlib inflater. It needs the
// whole input at once, so it serves the writer's compression tasks, which
// hold one variable each; streaming compression stays with Deflater. A
// short prefix (a matrix element's tags and header) can precede the bulk
// without joining the two in memory: the prefix goes first as stored
// blocks of the same stream. The compressor's tables are allocated once
// per object; one thread at a time.

#include <cstddef>
#include <span>

struct libdeflate_compressor;

namespace vaxo::matlab::mat::util {

class WholeDeflater {
 public:
  // Levels 1 to 9 as zlib counts them (others are held at those bounds);
  // std::bad_alloc without memory for the tables.
  explicit WholeDeflater(int level);
  WholeDeflater(const WholeDeflater&) = delete;
  WholeDeflater& operator=(const WholeDeflater&) = delete;
  ~WholeDeflater();

  // The most bytes the stream of n input bytes can take, at any level and
  // however they are split into prefix and bulk.
  static std::size_t bound(std::size_t n) noexcept;
  // Writes the stream of input at the start of output and returns its
  // length. IoError when output is shorter than it needs (never with
  // bound(input.size()) bytes).
  std::size_t compress(std::span<const std::byte> input, std::span<std::byte> output);
  // The stream of prefix followed by bulk, the same way.
  std::size_t compress(std::span<const std::byte> prefix, std::span<const std::byte> bulk,
                       std::span<std::byte> output);

 private:
  libdeflate_compressor* compressor_;
};

}  // namespace vaxo::matlab::mat::util
