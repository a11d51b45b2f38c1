#pragma once
// The base of every protocol message.
//
// Messages are mutable containers allocated once and reused: a receive path
// clears a message and merges the next input into it, a send path clears,
// fills and writes the same instance again. Every nested message, string,
// bytes value and repeated container is a member built with its message and
// owned by it for life; it is only cleared, copied into and merged into, so
// encoding and decoding allocate nothing in the steady state.
//
// Contract of a generated message class (final, derived from ProtoMessage):
//  - presence: bit n of presenceBits_ set means the n-th field in the
//    schema's declaration order is present (repeated fields included); a
//    field's slot is read only while its bit is set;
//  - clear(): returns at once when no bit is set; else every field back to
//    its declared default, nested objects cleared, storage kept, cachedSize -1;
//  - clearQuick(): the same without rewriting scalars;
//  - copyFrom(other): other must be of the same class (else std::bad_cast);
//  - mergeFrom(ProtoSource&): reads tags until readTag() gives 0, stores each
//    known field and sets its bit, appends repeated fields (packed and unpacked
//    forms alike), merges nested messages with ProtoSource::readMessage, drops
//    enum numbers the enum does not declare, skips anything else with
//    skipField and returns when that reports an end-group tag;
//  - computeSerializedSize(): bytes of the present fields, storing every nested
//    message's size in its cachedSize on the way;
//  - writeMeasuredTo(ProtoSink&): present fields in presence order, each as
//    its precomputed tag bytes and its value; nested messages through
//    writeMessageNoTag, which trusts their cachedSize. It is not public: a
//    message changed after it was measured would go out with stale nested
//    lengths, so every public writer (writeTo, toByteArray) measures the
//    outermost message first;
//  - writeTo(JsonSink&): beginObject, one field writer per present field in
//    presence order, endObject;
//  - equals: same class, same presence word, present fields equal (floats by
//    bit pattern with every NaN as one value, +0.0 differs from -0.0).
// One thread at a time; nothing is locked.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vaxo::wirelet {

class JsonSink;
class ProtoSink;
class ProtoSource;

class ProtoMessage {
 public:
  virtual ~ProtoMessage() = default;

  // A new message of the same class equal to this one.
  virtual std::unique_ptr<ProtoMessage> clone() const = 0;
  virtual bool equals(const ProtoMessage& other) const = 0;
  std::int32_t hashCode() const noexcept { return 0; }
  // The message's pretty JSON text. A message without JSON output fails with
  // IllegalStateError "Generated message does not implement JSON output".
  std::string toString() const;

  virtual ProtoMessage& clear() = 0;
  virtual ProtoMessage& clearQuick() { return clear(); }
  virtual std::int32_t computeSerializedSize() const = 0;
  virtual ProtoMessage& copyFrom(const ProtoMessage& other) = 0;
  virtual ProtoMessage& mergeFrom(ProtoSource& input) = 0;
  // The base version fails with IllegalStateError "Generated message does not implement JSON output".
  virtual void writeTo(JsonSink& output) const;
  // Measures the message, refreshing every nested cached size, and then
  // writes its present fields (no length prefix of its own).
  void writeTo(ProtoSink& output) const;

  // computeSerializedSize(), stored as the cached size.
  std::int32_t getSerializedSize() const {
    cachedSize_ = computeSerializedSize();
    return cachedSize_;
  }
  // The cached size, computed first when it is not (-1).
  std::int32_t getCachedSize() const { return cachedSize_ < 0 ? getSerializedSize() : cachedSize_; }
  std::int32_t getPresenceBits() const noexcept { return presenceBits_; }

  // The wire form in a new array of exactly getSerializedSize() bytes.
  std::vector<std::byte> toByteArray() const;
  // The wire form into a region it must fill exactly. A region that is not
  // filled fails with IllegalStateError "Did not write as much data as
  // expected. Remaining bytes: N"; an I/O error while writing (the message
  // writes more than its size) becomes std::runtime_error "Serializing to a
  // byte array threw an IOException (should never happen)." with it nested.
  static void toByteArray(const ProtoMessage& message, std::span<std::byte> region);
  // The same into array[offset, offset + length); IndexOutOfBoundsError
  // (without message) when that lies outside the array.
  static void toByteArray(const ProtoMessage& message, std::span<std::byte> array, std::int64_t offset,
                          std::int64_t length);

  friend bool operator==(const ProtoMessage& a, const ProtoMessage& b) { return a.equals(b); }

 protected:
  // Writes nested messages after their parent measured them.
  friend class ProtoSink;

  ProtoMessage() noexcept = default;
  ProtoMessage(const ProtoMessage&) noexcept = default;
  ProtoMessage& operator=(const ProtoMessage&) noexcept = default;

  // For a parent that measures a small child's fields itself (every field
  // present), as the child's computeSerializedSize would.
  // The present fields, trusting the nested cached sizes: only right after a
  // measurement of the outermost message.
  virtual void writeMeasuredTo(ProtoSink& output) const = 0;
  static void writeExactly(const ProtoMessage& message, ProtoSink& sink);

  static void setCachedSize(const ProtoMessage& message, std::int32_t size) noexcept { message.cachedSize_ = size; }

  // The number of fields present in a part of a presence word, for sizes
  // counted by presence. std::popcount is a library call on the baseline
  // x86-64 target; this is a few instructions anywhere.
  static constexpr std::int32_t countBits(std::uint32_t bits) noexcept {
    bits = bits - ((bits >> 1) & 0x55555555u);
    bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0Fu;
    return static_cast<std::int32_t>((bits * 0x01010101u) >> 24);
  }

  // The serialized size as last computed; -1 when not computed.
  mutable std::int32_t cachedSize_ = -1;
  // Bit n set: the n-th field in presence order is present.
  std::int32_t presenceBits_ = 0;
};

}  // namespace vaxo::wirelet
