#pragma once
// The two I/O error kinds of the wire-format codec, with the system's fixed
// texts (double spaces included). Both derive from vaxo::util::IoError, so a
// command boundary that catches I/O failures catches them too; the other
// failures of the message runtime use the standard kinds of util/errors.hpp.
//
// Hot paths throw through the [[noreturn]] helpers, which live out of line so
// that the inlined fast paths stay small.

#include <cstdint>
#include <string>

#include "util/errors.hpp"

namespace vaxo::wirelet {

// Root of the codec's I/O errors.
class ProtoIoError : public vaxo::util::IoError {
 public:
  using vaxo::util::IoError::IoError;
};

// Malformed or truncated binary input. Only the named constructors make one,
// so its text is always one of the seven below.
class InvalidProtocolBufferException : public ProtoIoError {
 public:
  static InvalidProtocolBufferException truncatedMessage();
  static InvalidProtocolBufferException negativeSize();
  static InvalidProtocolBufferException malformedVarint();
  static InvalidProtocolBufferException invalidTag();
  static InvalidProtocolBufferException invalidEndTag();
  static InvalidProtocolBufferException invalidWireType();
  static InvalidProtocolBufferException recursionLimitExceeded();

  [[noreturn]] static void throwTruncatedMessage();
  [[noreturn]] static void throwNegativeSize();
  [[noreturn]] static void throwMalformedVarint();
  [[noreturn]] static void throwInvalidTag();
  [[noreturn]] static void throwInvalidEndTag();
  [[noreturn]] static void throwInvalidWireType();
  [[noreturn]] static void throwRecursionLimitExceeded();

 private:
  explicit InvalidProtocolBufferException(const char* text) : ProtoIoError(text) {}
};

// A sink ran out of room: "ProtoSink was writing and ran out of space: (pos P limit L)."
// with the write position and the limit of that moment.
class OutOfSpaceException : public ProtoIoError {
 public:
  OutOfSpaceException(std::int64_t position, std::int64_t limit);
  std::int64_t position() const noexcept { return position_; }
  std::int64_t limit() const noexcept { return limit_; }

  [[noreturn]] static void raise(std::int64_t position, std::int64_t limit);

 private:
  std::int64_t position_;
  std::int64_t limit_;
};

}  // namespace vaxo::wirelet
