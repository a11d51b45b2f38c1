#include "matlab/mat/format/mat5_write_util.hpp"

#include <algorithm>
#include <vector>

#include "core/util/errors.hpp"
#include "core/util/report.hpp"
#include "matlab/mat/format/mat5_format.hpp"
#include "matlab/mat/format/mat5_type.hpp"
#include "matlab/mat/types/sinks.hpp"
#include "matlab/mat/util/casts.hpp"
#include "matlab/mat/util/errors.hpp"

namespace vaxo::matlab::mat::format {

using core::util::IllegalArgumentError;

namespace {

Mat5Serializable* serializable(types::Array* array) {
  auto* result = dynamic_cast<Mat5Serializable*>(array);
  if (result == nullptr) throw IllegalArgumentError("Array does not support the MAT5 format");
  return result;
}

}  // namespace

std::int32_t Mat5WriteUtil::computeArrayHeaderSize(const std::string& name, const types::Array& array) {
  const auto nameLength = std::min<std::int64_t>(static_cast<std::int64_t>(name.size()), kMaxNameLength);
  return util::Casts::sint32(static_cast<std::int64_t>(Mat5Type(Mat5Type::UInt32).computeSerializedSize(2)) +
                             Mat5Type(Mat5Type::Int32).computeSerializedSize(
                                 static_cast<std::int64_t>(array.getDimensions().size())) +
                             Mat5Type(Mat5Type::Int8).computeSerializedSize(nameLength));
}

void Mat5WriteUtil::writeArrayHeader(const std::string& name, bool isGlobal, const types::Array& array,
                                     types::Sink& sink) {
  if (array.getType() == types::MatlabType::Opaque) {
    throw IllegalArgumentError("Opaque types do not share the same format as other types");
  }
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
    core::util::report::err("Warning: '" + name + "' exceeds MATLAB's maximum name length and will be truncated to '" +
                            written + "'.\n");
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
  Mat5Type(Mat5Type::Matrix).writeTag(static_cast<std::int64_t>(serial->getMat5Size(name)) - 8, true, sink);
}

std::int32_t Mat5WriteUtil::computeArraySize(const std::string& name, const types::Array* array) {
  return serializable(const_cast<types::Array*>(array))->getMat5Size(name);
}

void Mat5WriteUtil::writeArrayDeflated(const std::string& name, bool isGlobal, types::Array* array,
                                       types::Sink& sink, util::Deflater& deflater) {
  const Mat5Type compressed(Mat5Type::Compressed);
  const std::int64_t tagPosition = sink.position();
  compressed.writeTag(0, false, sink);
  const std::int64_t start = sink.position();
  std::unique_ptr<types::Sink> compressing = sink.writeDeflated(deflater);
  Mat5Serializable* serial = serializable(array);
  serial->writeMat5(name, isGlobal, *compressing);
  compressing->close();
  const std::int64_t end = sink.position();
  sink.position(tagPosition);
  const std::int32_t n = util::Casts::sint32(end - start);
  compressed.writeTag(n, false, sink);
  sink.position(end);
}

void Mat5WriteUtil::writeArrayDeflatedWhole(const std::string& name, bool isGlobal, types::Array* array,
                                            const util::BufferPtr& buffer, util::WholeDeflater& deflater) {
  Mat5Serializable* serial = serializable(array);
  const std::int64_t size = serial->getMat5Size(name);
  util::BufferPtr staging = util::ByteBuffer::allocateNative(size);
  staging->order(buffer->order());
  serial->writeMat5(name, isGlobal, *types::Sinks::wrap(staging));
  constexpr std::size_t kTag = 8;
  const std::size_t tagPosition = buffer->position();
  if (buffer->remaining() < kTag) throw util::BufferOverflowError();
  const std::size_t n =
      deflater.compress(std::span<const std::byte>(staging->data(), staging->position()),
                        std::span<std::byte>(buffer->data() + tagPosition + kTag, buffer->remaining() - kTag));
  staging.reset();
  Mat5Type(Mat5Type::Compressed).writeTag(util::Casts::sint32(static_cast<std::int64_t>(n)), false,
                                          *types::Sinks::wrap(buffer));
  buffer->position(tagPosition + kTag + n);
}

}  // namespace vaxo::matlab::mat::format
