/*
 * Writes the parts that MAT5 array elements share (matrix tag, array flags, dimensions, name) and
 * wraps a whole array element in a Compressed element. Size and write functions come in pairs that
 * must agree byte for byte, because tags carry lengths computed before the data is written.
 * Compression has two routes. One streams through a sink that can move back to patch its tag; the
 * other gathers the element in a PieceSink, compresses it in one call into a caller's buffer and
 * fills in the tag afterwards.
 */
#include "matlab/mat/format/mat5_write_util.hpp"

#include <algorithm>
#include <vector>

#include "matlab/mat/format/mat5_format.hpp"
#include "matlab/mat/format/mat5_type.hpp"
#include "matlab/mat/types/sinks.hpp"
#include "matlab/mat/util/casts.hpp"
#include "matlab/mat/util/errors.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"
#include "util/shown.hpp"

namespace vaxo::matlab::mat::format {

using vaxo::util::IllegalArgumentError;

namespace {

// Casts across from the array interface to the MAT5 one, which an array class may or may not also
// implement. A null array ends in the same error, since dynamic_cast of a null pointer yields
// null.
Mat5Serializable* serializable(types::Array* array) {
  auto* result = dynamic_cast<Mat5Serializable*>(array);
  if (result == nullptr) throw IllegalArgumentError("Array does not support the MAT5 format");
  return result;
}

}  // namespace

// Must count exactly what writeArrayHeader writes, because the matrix tag is derived from this sum
// and precedes the header. The name is therefore capped here as it is there: one of 70 characters
// counts as 63.
std::int32_t Mat5WriteUtil::computeArrayHeaderSize(const std::string& name, const types::Array& array) {
  const auto nameLength = std::min<std::int64_t>(static_cast<std::int64_t>(name.size()), kMaxNameLength);
  // Flags take two UInt32 words, dimensions one Int32 each, the name one Int8 per byte. The sum is
  // formed in 64 bits and narrowed once at the end.
  return util::Casts::sint32(static_cast<std::int64_t>(Mat5Type(Mat5Type::UInt32).computeSerializedSize(2)) +
                             Mat5Type(Mat5Type::Int32).computeSerializedSize(
                                 static_cast<std::int64_t>(array.getDimensions().size())) +
                             Mat5Type(Mat5Type::Int8).computeSerializedSize(nameLength));
}

void Mat5WriteUtil::writeArrayHeader(const std::string& name, bool isGlobal, const types::Array& array,
                                     types::Sink& sink) {
  // Checked first so that a refused array leaves the sink untouched.
  if (array.getType() == types::MatlabType::Opaque) {
    throw IllegalArgumentError("Opaque types do not share the same format as other types");
  }
  // The class number and the flag bits share one word, so the logical and global marks are OR-ed
  // into it.
  std::uint32_t flags = static_cast<std::uint32_t>(types::classNumber(array.getType()));
  if (array.isLogical()) flags |= kLogicalFlag;
  if (isGlobal) flags |= kGlobalFlag;
  const std::int32_t words[2] = {static_cast<std::int32_t>(flags), 0};
  const Mat5Type uint32(Mat5Type::UInt32);
  uint32.writeTag(2, true, sink);
  sink.writeInts(words, 0, 2);
  uint32.writePadding(2, sink);

  Mat5Type(Mat5Type::Int32).writeIntsWithTag(array.getDimensions(), sink);

  std::string written = name;
  if (static_cast<std::int32_t>(name.size()) > kMaxNameLength) {
    written = name.substr(0, kMaxNameLength);
    vaxo::util::report::err("Warning: '" + vaxo::util::shown(name) +
                            "' exceeds MATLAB's maximum name length and will be truncated to '" +
                            vaxo::util::shown(written) + "'.\n");
  }
  std::vector<std::byte> bytes(written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    const auto c = static_cast<unsigned char>(written[i]);
    bytes[i] = static_cast<std::byte>(c < 128 ? c : '?');
  }
  Mat5Type(Mat5Type::Int8).writeBytesWithTag(bytes, sink);
}

void Mat5WriteUtil::writeMatrixTag(const std::string& name, const types::Array& array, types::Sink& sink) {
  const auto* serial = dynamic_cast<const Mat5Serializable*>(&array);
  if (serial == nullptr) throw IllegalArgumentError("Array does not support the MAT5 format");
  // getMat5Size includes the 8 bytes of the tag itself, while a tag states only what follows it:
  // an element of 200 bytes in all gets a tag saying 192.
  Mat5Type(Mat5Type::Matrix).writeTag(static_cast<std::int64_t>(serial->getMat5Size(name)) - 8, true, sink);
}

std::int32_t Mat5WriteUtil::computeArraySize(const std::string& name, const types::Array* array) {
  // The const_cast only satisfies the helper's parameter; getMat5Size is a const method and the
  // pointer is used for nothing else.
  return serializable(const_cast<types::Array*>(array))->getMat5Size(name);
}

void Mat5WriteUtil::writeArrayDeflated(const std::string& name, bool isGlobal, types::Array* array,
                                       types::Sink& sink, util::Deflater& deflater) {
  const Mat5Type compressed(Mat5Type::Compressed);
  // Remembered because the compressed length is known only once the stream has ended.
  const std::int64_t tagPosition = sink.position();
  compressed.writeTag(0, false, sink);
  const std::int64_t start = sink.position();
  std::unique_ptr<types::Sink> compressing = sink.writeDeflated(deflater);
  Mat5Serializable* serial = serializable(array);
  serial->writeMat5(name, isGlobal, *compressing);
  // Closing ends the zlib stream, so its last bytes are in the sink before the end position is
  // read.
  compressing->close();
  const std::int64_t end = sink.position();
  sink.position(tagPosition);
  // With the tag at 128 and the stream from 136 to 200, n is 64. The sink goes back to 128 for the
  // real tag, then on to 200, so that the next element follows the stream instead of overwriting
  // it.
  const std::int32_t n = util::Casts::sint32(end - start);
  compressed.writeTag(n, false, sink);
  sink.position(end);
}

namespace {

// Collects a matrix element as it is written, for one compression call:
// writes are copied, except that for an array that writes its bulk in
// place the first buffer large enough to matter is kept by reference (the
// array outlives the task that writes it). Its position only counts bytes.
class PieceSink final : public types::AbstractSink {
 public:
  // The order decides how tags and header words are laid out, and number stores compare it with
  // their own to see whether they must swap bytes.
  PieceSink(util::ByteOrder order, bool bulkInPlace) : AbstractSink(4096), bulkInPlace_(bulkInPlace) {
    AbstractSink::order(order);
  }

  void close() override {}
  std::int64_t position() const override { return written_; }
  // Writers into this sink may only move forward, so lengths have to be known before the data, as
  // the matrix tag's is.
  Sink& position(std::int64_t /*position*/) override {
    throw vaxo::util::UnsupportedOperationError("a compressing sink cannot move its position");
  }
  Sink& writeByteBuffer(util::ByteBuffer& buffer) override {
    constexpr std::size_t kBulk = 64 * 1024;
    const std::size_t n = buffer.remaining();
    // Only one run can be kept by reference. Small buffers, and any that come after the bulk, take
    // the copying path, which keeps prefix, bulk and suffix in the order written.
    if (!bulkInPlace_ || n < kBulk || !bulk_.empty()) return AbstractSink::writeByteBuffer(buffer);
    // This is a view, not a copy: the array's bytes must stay in place and unchanged until
    // compress() has run. A later rewind of the buffer is harmless, as it moves only the position.
    bulk_ = std::span<const std::byte>(buffer.data() + buffer.position(), n);
    // Consumes the buffer just as a copying write would, so the caller sees no difference.
    buffer.position(buffer.position() + n);
    written_ += static_cast<std::int64_t>(n);
    return *this;
  }
  Sink& writeBytes(std::span<const std::byte> bytes, std::size_t offset, std::size_t length) override {
    // Compared by subtraction because offset + length could wrap around and pass the test.
    if (offset > bytes.size() || length > bytes.size() - offset) throw vaxo::util::IndexOutOfBoundsError("");
    // An empty bulk_ means that no bulk has been taken yet, so bytes still belong in front of it.
    std::vector<std::byte>& to = bulk_.empty() ? prefix_ : suffix_;
    to.insert(to.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
              bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
    written_ += static_cast<std::int64_t>(length);
    return *this;
  }

  // The element's zlib stream at the start of output; its length.
  std::size_t compress(util::WholeDeflater& deflater, std::span<std::byte> output) const {
    if (bulk_.empty()) return deflater.compress(prefix_, output);
    if (suffix_.empty()) return deflater.compress(prefix_, bulk_, output);
    // The deflater is given at most two runs. When something follows the bulk, such as padding,
    // the three pieces are joined in a temporary copy, which costs memory of the element's full
    // size.
    std::vector<std::byte> whole(prefix_);
    whole.insert(whole.end(), bulk_.begin(), bulk_.end());
    whole.insert(whole.end(), suffix_.begin(), suffix_.end());
    return deflater.compress(whole, output);
  }

 private:
  bool bulkInPlace_;
  std::vector<std::byte> prefix_;
  std::span<const std::byte> bulk_;
  std::vector<std::byte> suffix_;
  std::int64_t written_ = 0;
};

}  // namespace

void Mat5WriteUtil::writeArrayDeflatedWhole(const std::string& name, bool isGlobal, types::Array* array,
                                            const util::BufferPtr& buffer, util::WholeDeflater& deflater) {
  Mat5Serializable* serial = serializable(array);
  PieceSink pieces(buffer->order(), serial->writesBulkInPlace());
  serial->writeMat5(name, isGlobal, pieces);
  constexpr std::size_t kTag = 8;
  const std::size_t tagPosition = buffer->position();
  // Also guards the subtraction below, which is unsigned and would wrap to a huge span length with
  // fewer than 8 bytes left.
  if (buffer->remaining() < kTag) throw util::BufferOverflowError();
  // Compresses directly behind the space left for the tag, so the stream never has to be moved
  // once its length is known.
  const std::size_t n =
      pieces.compress(deflater, std::span<std::byte>(buffer->data() + tagPosition + kTag, buffer->remaining() - kTag));
  Mat5Type(Mat5Type::Compressed).writeTag(util::Casts::sint32(static_cast<std::int64_t>(n)), false,
                                          *types::Sinks::wrap(buffer));
  // Set explicitly from the saved position, past tag and stream: from position 0 with a stream of
  // 500 bytes it ends at 508.
  buffer->position(tagPosition + kTag + n);
}

}  // namespace vaxo::matlab::mat::format
