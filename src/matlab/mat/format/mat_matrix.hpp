#pragma once
// The dense numeric matrix over one number store, and the store: a typed
// run of numbers in one byte buffer from an allocator, in the element layout
// of the MAT file, so a store writes its whole data element in one call.
// A matrix owns its store; a store owns its buffer until close() hands it
// back to the allocator. Not thread-safe: one thread writes or reads an
// array at a time (writeMat5 moves the buffer's position and may swap its
// bytes into the sink's order).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "matlab/mat/format/mat5_serializable.hpp"
#include "matlab/mat/format/mat5_type.hpp"
#include "matlab/mat/types/array.hpp"

namespace vaxo::matlab::mat::format {

class NumberStore {
 public:
  virtual ~NumberStore() = default;
  virtual std::int32_t getNumElements() const = 0;
  virtual std::int64_t getLong(std::int32_t index) const = 0;
  virtual double getDouble(std::int32_t index) const = 0;
  virtual std::int32_t getMat5Size() const = 0;
  virtual void writeMat5(types::Sink& sink) = 0;
  virtual void close() = 0;
};

class UniversalNumberStore final : public NumberStore {
 public:
  // The element count is the buffer's remaining bytes over the element size.
  UniversalNumberStore(Mat5Type type, util::BufferPtr buffer, BufferAllocator* allocator);

  std::int32_t getNumElements() const override { return numElements_; }
  std::int64_t getLong(std::int32_t index) const override;
  double getDouble(std::int32_t index) const override;
  std::int64_t getOffset(std::int32_t index) const { return static_cast<std::int64_t>(index) * elementSize_; }
  std::int32_t getMat5Size() const override;
  void writeMat5(types::Sink& sink) override;
  // Hands the buffer back; a second close writes "already released!".
  void close() override;

  Mat5Type type() const noexcept { return type_; }
  const util::BufferPtr& buffer() const noexcept { return buffer_; }

  static bool equalForType(const UniversalNumberStore* a, const UniversalNumberStore* b, types::MatlabType type);
  static std::int32_t hashCodeForType(const UniversalNumberStore* store, types::MatlabType type);

 private:
  const std::byte* at(std::int32_t index) const;

  Mat5Type type_;
  std::int32_t elementSize_;
  util::BufferPtr buffer_;
  BufferAllocator* allocator_;
  std::int32_t numElements_;
};

class AbstractMatrixBase : public types::AbstractArray, public types::Matrix {
 public:
  using types::AbstractArray::AbstractArray;
};

class MatMatrix : public AbstractMatrixBase, public Mat5Serializable {
 public:
  // IllegalArgumentError "Every array must have at least two dimensions" or
  // "Incorrect number of elements in real store".
  MatMatrix(std::vector<std::int32_t> dimensions, types::MatlabType type, std::unique_ptr<UniversalNumberStore> real);

  types::MatlabType getType() const override { return type_; }
  double getDouble(std::int32_t index) const override { return real_->getDouble(index); }
  std::int32_t getMat5Size(const std::string& name) const override;
  void writeMat5(const std::string& name, bool isGlobal, types::Sink& sink) override;
  void close() override;
  const UniversalNumberStore& realStore() const { return *real_; }

  // The shared empty matrix ignores close().
  void markShared() noexcept { shared_ = true; }

 protected:
  bool subEqualsGuaranteedSameClass(const types::Array& other) const override;
  std::int32_t subHashCode() const override;

 private:
  types::MatlabType type_;
  std::unique_ptr<UniversalNumberStore> real_;
  bool shared_ = false;
};

// The library's factories, its default allocator (ordinary memory up to
// 4096 bytes, native blocks above, zero-filled, little-endian) and the
// shared empty matrix.
class Mat5 {
 public:
  static BufferAllocator& getDefaultBufferAllocator();
  static constexpr util::ByteOrder kDefaultOrder = util::ByteOrder::LittleEndian;
  static const std::shared_ptr<MatMatrix>& emptyMatrix();

  static std::unique_ptr<UniversalNumberStore> createStore(types::MatlabType type,
                                                           const std::vector<std::int32_t>& dimensions,
                                                           BufferAllocator& allocator);
  static std::shared_ptr<MatMatrix> newNumerical(std::vector<std::int32_t> dimensions, types::MatlabType type,
                                                 BufferAllocator& allocator);
  static std::shared_ptr<MatMatrix> newMatrix(std::int32_t rows, std::int32_t cols);
};

}  // namespace vaxo::matlab::mat::format
