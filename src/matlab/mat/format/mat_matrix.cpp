/*
 * Holds numeric arrays as typed byte buffers and reads, compares, hashes and writes them. The
 * factories pick a storage type, get a buffer from an allocator and hand the store to a MatMatrix,
 * which puts the matrix tag and array header in front of the store's data. Element reads go
 * through a bounds-checked pointer and the buffer's byte order. Writing may swap the buffer's
 * bytes in place, and closing returns it to the allocator it was created with.
 */
#include "matlab/mat/format/mat_matrix.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "matlab/mat/format/mat5_write_util.hpp"
#include "matlab/mat/util/casts.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"

namespace vaxo::matlab::mat::format {

using vaxo::util::IllegalArgumentError;
using util::getValue;

namespace {

// Converting a double outside the int64 range is undefined in C++, so the ends are clamped and NaN
// becomes 0. The upper literal rounds to 2^63, the first double that no longer fits, hence >=.
// Values in range lose their fraction: -2.7 gives -2.
std::int64_t saturate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// XORs the upper half into the lower so that both affect the hash: 2^32 folds to 1, and -1, with
// all bits set, folds to 0.
std::uint32_t fold(std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  return static_cast<std::uint32_t>(bits ^ (bits >> 32));
}

class DefaultAllocator final : public BufferAllocator {
 public:
  util::BufferPtr allocate(std::int32_t numBytes) override {
    util::BufferPtr buffer =
        numBytes <= 4096 ? util::ByteBuffer::allocate(numBytes) : util::ByteBuffer::allocateNative(numBytes);
    buffer->order(Mat5::kDefaultOrder);
    return buffer;
  }
  void release(const util::BufferPtr& buffer) override {
    // Only direct buffers are freed explicitly here; for others release does nothing.
    if (buffer->isDirect()) util::Unsafe9R::invokeCleaner(*buffer);
  }
};

}  // namespace

// The buffer should arrive at position 0, since element offsets count from the start of its data.
// Division drops an incomplete last element: 20 bytes of Double make 2 elements. numElements_ is
// initialised last because it reads buffer_ and elementSize_.
UniversalNumberStore::UniversalNumberStore(Mat5Type type, util::BufferPtr buffer, BufferAllocator* allocator)
    : type_(type),
      elementSize_(type.bytesPerElement()),
      buffer_(std::move(buffer)),
      allocator_(allocator),
      numElements_(util::Casts::sint32(static_cast<std::int64_t>(buffer_->remaining()) / elementSize_)) {}

const std::byte* UniversalNumberStore::at(std::int32_t index) const {
  if (!buffer_) throw vaxo::util::IllegalStateError("already released!");
  const std::int64_t offset = getOffset(index);
  // The whole element must lie below the limit. With three Int16 values and a limit of 6, index 2
  // ends at 6 and passes, while index 3 would end at 8 and throws. The 64-bit offset cannot
  // overflow for a 32-bit index.
  if (index < 0 || offset + elementSize_ > static_cast<std::int64_t>(buffer_->limit())) {
    throw vaxo::util::IndexOutOfBoundsError("index " + std::to_string(index));
  }
  return buffer_->data() + offset;
}

std::int64_t UniversalNumberStore::getLong(std::int32_t index) const {
  const std::byte* p = at(index);
  const util::ByteOrder o = buffer_->order();
  // Values are read as unsigned bits in the buffer's order and then cast to the signed type, which
  // extends the sign: Int16 bits 0xFFFF give -1, the same bits as UInt16 give 65535.
  switch (type_) {
    case Mat5Type::Int8: return static_cast<std::int8_t>(p[0]);
    case Mat5Type::UInt8: return static_cast<std::uint8_t>(p[0]);
    case Mat5Type::Int16: return static_cast<std::int16_t>(getValue<std::uint16_t>(o, p));
    case Mat5Type::UInt16: return getValue<std::uint16_t>(o, p);
    case Mat5Type::Int32: return static_cast<std::int32_t>(getValue<std::uint32_t>(o, p));
    case Mat5Type::UInt32: return getValue<std::uint32_t>(o, p);
    case Mat5Type::Single: return saturate(std::bit_cast<float>(getValue<std::uint32_t>(o, p)));
    case Mat5Type::Double: return saturate(std::bit_cast<double>(getValue<std::uint64_t>(o, p)));
    case Mat5Type::Int64:
    // The 64 bits pass through unchanged, so distinct UInt64 values stay distinct, though those
    // from 2^63 up appear negative.
    case Mat5Type::UInt64: return static_cast<std::int64_t>(getValue<std::uint64_t>(o, p));
    default: throw IllegalArgumentError("Not a numerical type " + std::string(type_.name()));
  }
}

double UniversalNumberStore::getDouble(std::int32_t index) const {
  // Floating types are decoded directly, since the detour through getLong would cut off their
  // fractions.
  if (type_ == Mat5Type::Single) return std::bit_cast<float>(getValue<std::uint32_t>(buffer_->order(), at(index)));
  if (type_ == Mat5Type::Double) return std::bit_cast<double>(getValue<std::uint64_t>(buffer_->order(), at(index)));
  return static_cast<double>(getLong(index));
}

std::int32_t UniversalNumberStore::getMat5Size() const { return type_.computeSerializedSize(numElements_); }

void UniversalNumberStore::writeMat5(types::Sink& sink) {
  // Swaps the stored bytes themselves instead of a copy, so a write can alter the store's buffer;
  // this is why an array must not be read elsewhere during a write.
  if (buffer_->order() != sink.order()) util::Bytes::reverseByteOrder(*buffer_, elementSize_);
  type_.writeByteBufferWithTag(*buffer_, sink);
  // Writing used up the buffer. Going back to position 0 lets the store be written again and makes
  // remaining() cover all the data, which equalForType relies on.
  buffer_->rewind();
}

void UniversalNumberStore::close() {
  if (!buffer_) {
    vaxo::util::report::err("already released!\n");
    return;
  }
  allocator_->release(buffer_);
  // A null buffer is the mark of a released store: at() checks it, and a second close finds it and
  // does not release twice.
  buffer_.reset();
  allocator_ = nullptr;
}

bool UniversalNumberStore::equalForType(const UniversalNumberStore* a, const UniversalNumberStore* b,
                                        types::MatlabType type) {
  // Two missing stores are equal; a missing one never equals a present one.
  if (a == nullptr || b == nullptr) return a == b;
  if (a->type_ == b->type_) {
    // Also true when both stores have been released, as both pointers are then null. If only one
    // has been released, the next line makes them unequal.
    if (a->buffer_ == b->buffer_) return true;
    if (!a->buffer_ || !b->buffer_) return false;
    const std::size_t n = a->buffer_->remaining();
    // Comparing raw bytes means that NaNs with identical bits are equal and 0.0 differs from -0.0.
    return n == b->buffer_->remaining() &&
           std::memcmp(a->buffer_->data() + a->buffer_->position(), b->buffer_->data() + b->buffer_->position(), n) ==
               0;
  }
  // Chosen by the MATLAB type and not by storage. For a Double matrix stored as Int8 on one side
  // and Double on the other, 3 equals 3.0 but not 3.5; getLong would cut 3.5 to 3 and call them
  // equal. The loop follows a's count, so both stores should hold equally many elements.
  const bool real = type == types::MatlabType::Double || type == types::MatlabType::Single;
  for (std::int32_t i = 0; i < a->numElements_; ++i) {
    if (real ? a->getDouble(i) != b->getDouble(i) : a->getLong(i) != b->getLong(i)) return false;
  }
  return true;
}

// Hashes values, not bytes, so the integers 1 and 2 give the same result from an Int8 store as
// from an Int32 one: 31 * 1 + 1 = 32, then 31 * 32 + 2 = 994. An empty store gives 1, a missing
// one 0. The arithmetic is unsigned because overflow then wraps by definition.
std::int32_t UniversalNumberStore::hashCodeForType(const UniversalNumberStore* store, types::MatlabType type) {
  if (store == nullptr) return 0;
  const bool real = type == types::MatlabType::Double || type == types::MatlabType::Single;
  std::uint32_t h = 1;
  for (std::int32_t i = 0; i < store->numElements_; ++i) {
    std::int64_t e;
    if (real) {
      const double d = store->getDouble(i);
      // NaN has many bit patterns; reducing them to one keeps the hash independent of which was
      // stored.
      e = std::bit_cast<std::int64_t>(std::isnan(d) ? std::numeric_limits<double>::quiet_NaN() : d);
    } else {
      e = store->getLong(i);
    }
    h = 31 * h + fold(e);
  }
  return static_cast<std::int32_t>(h);
}

MatMatrix::MatMatrix(std::vector<std::int32_t> dimensions, types::MatlabType type,
                     std::unique_ptr<UniversalNumberStore> real)
    : AbstractMatrixBase(std::move(dimensions)), type_(type), real_(std::move(real)) {
  // The store must not be null. This check ties the dimensions to the data, so an index valid for
  // the shape is also valid for the store.
  if (getNumElements() != real_->getNumElements()) {
    throw IllegalArgumentError("Incorrect number of elements in real store");
  }
}

std::int32_t MatMatrix::getMat5Size(const std::string& name) const {
  // The 8 is the matrix tag, which writeMat5 takes off again when it writes the length.
  return util::Casts::sint32(static_cast<std::int64_t>(Mat5WriteUtil::computeArrayHeaderSize(name, *this)) + 8 +
                             real_->getMat5Size());
}

void MatMatrix::writeMat5(const std::string& name, bool isGlobal, types::Sink& sink) {
  // Computed before anything is written, as the tag comes first and some sinks cannot move back to
  // correct it.
  const std::int32_t size = getMat5Size(name);
  Mat5Type(Mat5Type::Matrix).writeTag(static_cast<std::int64_t>(size) - 8, true, sink);
  Mat5WriteUtil::writeArrayHeader(name, isGlobal, *this, sink);
  real_->writeMat5(sink);
}

void MatMatrix::close() {
  // Without this, one user closing the common empty matrix would release its buffer for everyone
  // else.
  if (shared_) return;
  real_->close();
}

bool MatMatrix::subEqualsGuaranteedSameClass(const types::Array& other) const {
  const auto& that = dynamic_cast<const MatMatrix&>(other);
  // The MATLAB type must match even where the stored numbers agree.
  return type_ == that.type_ && UniversalNumberStore::equalForType(real_.get(), that.real_.get(), type_);
}

std::int32_t MatMatrix::subHashCode() const {
  std::uint32_t h = 1;
  h = 31 * h + static_cast<std::uint32_t>(types::classNumber(type_));
  // Covers the same two things as the equality above, type and values.
  h = 31 * h + static_cast<std::uint32_t>(UniversalNumberStore::hashCodeForType(real_.get(), type_));
  return static_cast<std::int32_t>(h);
}

BufferAllocator& Mat5::getDefaultBufferAllocator() {
  // Created on first use, which C++ makes thread-safe. It has no data members, so stores on
  // several threads can share it.
  static DefaultAllocator allocator;
  return allocator;
}

const std::shared_ptr<MatMatrix>& Mat5::emptyMatrix() {
  // Building the matrix calls for the allocator first, so the allocator is constructed earlier and
  // destroyed later than the matrix that points to it.
  static const std::shared_ptr<MatMatrix> empty = [] {
    auto matrix = newNumerical({0, 0}, types::MatlabType::Double, getDefaultBufferAllocator());
    matrix->markShared();
    return matrix;
  }();
  return empty;
}

std::unique_ptr<UniversalNumberStore> Mat5::createStore(types::MatlabType type,
                                                        const std::vector<std::int32_t>& dimensions,
                                                        BufferAllocator& allocator) {
  const Mat5Type storage = Mat5Type::fromNumericalType(type);
  std::int64_t count = 1;
  for (std::int32_t d : dimensions) {
    // Tested before multiplying, as two negative dimensions would give a plausible count: -2 by -3
    // would pass as 6.
    if (d < 0) throw IllegalArgumentError("Negative dimension: " + std::to_string(d));
    count *= d;
    // Past this the byte count is out of range anyway; stop before int64 wraps.
    if (count > std::numeric_limits<std::int32_t>::max()) break;
  }
  // A 3 by 4 Double matrix needs 12 * 8 = 96 bytes. A zero dimension gives an empty buffer, as for
  // the shared empty matrix.
  const std::int32_t numBytes = util::Casts::sint32(count * storage.bytesPerElement());
  // The store keeps the allocator's address for close(), so the allocator must outlive it.
  return std::make_unique<UniversalNumberStore>(storage, allocator.allocate(numBytes), &allocator);
}

std::shared_ptr<MatMatrix> Mat5::newNumerical(std::vector<std::int32_t> dimensions, types::MatlabType type,
                                              BufferAllocator& allocator) {
  // The store is made first because the next line moves the dimensions away.
  auto store = createStore(type, dimensions, allocator);
  return std::make_shared<MatMatrix>(std::move(dimensions), type, std::move(store));
}

std::shared_ptr<MatMatrix> Mat5::newMatrix(std::int32_t rows, std::int32_t cols) {
  return newNumerical({rows, cols}, types::MatlabType::Double, getDefaultBufferAllocator());
}

}  // namespace vaxo::matlab::mat::format
