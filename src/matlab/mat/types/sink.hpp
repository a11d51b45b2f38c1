#pragma once
// The positioned, byte-order-aware writer through which every byte of a MAT
// file goes. Multi-byte values are converted into the sink's internal byte
// buffer in the sink's byte order and handed on with writeBytes, so no write
// allocates. Kinds (Sinks): the streaming file sink, the buffer sink over a
// caller's buffer, and the output-stream sink that deflates into a parent.
//
// A sink is used by one thread at a time and takes no lock. Errors: the
// kinds' own (BufferOverflowError, IoError), raised by the write that meets
// them; what was written before stays.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "matlab/mat/util/byte_buffer.hpp"
#include "matlab/mat/util/byte_order.hpp"
#include "matlab/mat/util/deflater.hpp"

namespace vaxo::matlab::mat::types {

using util::ByteOrder;

// Where bytes flow: the deflating stream and the sinks' own views.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual void write(const std::byte* bytes, std::size_t length) = 0;
  virtual void flush() {}
  virtual void close() {}
};

class Sink {
 public:
  virtual ~Sink() = default;

  virtual void close() = 0;
  virtual ByteOrder order() const = 0;
  virtual Sink& order(ByteOrder order) = 0;
  virtual std::int64_t position() const = 0;
  virtual Sink& position(std::int64_t position) = 0;
  // The bytes from the buffer's position to its limit; the position ends at
  // the limit.
  virtual Sink& writeByteBuffer(util::ByteBuffer& buffer) = 0;
  // IndexOutOfBoundsError when the range is not inside bytes.
  virtual Sink& writeBytes(std::span<const std::byte> bytes, std::size_t offset, std::size_t length) = 0;
  virtual Sink& writeInt(std::int32_t value) = 0;

  virtual Sink& writeShort(std::int16_t value) = 0;
  virtual Sink& writeLong(std::int64_t value) = 0;
  virtual Sink& writeInts(std::span<const std::int32_t> values, std::size_t offset, std::size_t length) = 0;
  // A sink that deflates what it is given with deflater (the caller's, not
  // ended here) into this sink; closing it finishes the stream and leaves
  // this sink open.
  virtual std::unique_ptr<Sink> writeDeflated(util::Deflater& deflater) = 0;

  Sink& writeBytes(std::span<const std::byte> bytes) { return writeBytes(bytes, 0, bytes.size()); }
};

class AbstractSink : public Sink {
 public:
  // requested: the internal byte buffer becomes the smallest power of two
  // of at least max(requested, 256) bytes.
  explicit AbstractSink(std::size_t requested);

  ByteOrder order() const override { return order_; }
  Sink& order(ByteOrder order) override {
    order_ = order;
    return *this;
  }
  Sink& writeByteBuffer(util::ByteBuffer& buffer) override;
  Sink& writeInt(std::int32_t value) override;
  Sink& writeShort(std::int16_t value) override;
  Sink& writeLong(std::int64_t value) override;
  Sink& writeInts(std::span<const std::int32_t> values, std::size_t offset, std::size_t length) override;
  std::unique_ptr<Sink> writeDeflated(util::Deflater& deflater) override;

  std::size_t internalBufferLength() const noexcept { return scratch_.size(); }
  // The output-stream view: its writes go to writeBytes.
  OutputStream& outputStream() noexcept { return view_; }

  static std::size_t internalSizeFor(std::size_t requested);

 protected:
  std::span<std::byte> scratch() noexcept { return scratch_; }

 private:
  class SinkOutputStream final : public OutputStream {
   public:
    explicit SinkOutputStream(Sink& sink) : sink_(sink) {}
    void write(const std::byte* bytes, std::size_t length) override {
      sink_.writeBytes(std::span<const std::byte>(bytes, length), 0, length);
    }

   private:
    Sink& sink_;
  };

  SinkOutputStream view_;
  ByteOrder order_ = ByteOrder::LittleEndian;
  std::vector<std::byte> scratch_;  // every converted value passes through here
};

}  // namespace vaxo::matlab::mat::types
