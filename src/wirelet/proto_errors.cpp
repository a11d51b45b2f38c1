#include "wirelet/proto_errors.hpp"

#include <fmt/format.h>

namespace vaxo::wirelet {

using Ipbe = InvalidProtocolBufferException;

Ipbe Ipbe::truncatedMessage() {
  return Ipbe(
      "While parsing a protocol message, the input ended unexpectedly in the middle of a field.  This could mean "
      "either than the input has been truncated or that an embedded message misreported its own length.");
}
Ipbe Ipbe::negativeSize() {
  return Ipbe("ProtoSource encountered an embedded string or message which claimed to have negative size.");
}
Ipbe Ipbe::malformedVarint() { return Ipbe("ProtoSource encountered a malformed varint."); }
Ipbe Ipbe::invalidTag() { return Ipbe("Protocol message contained an invalid tag (zero)."); }
Ipbe Ipbe::invalidEndTag() { return Ipbe("Protocol message end-group tag did not match expected tag."); }
Ipbe Ipbe::invalidWireType() { return Ipbe("Protocol message tag had invalid wire type."); }
Ipbe Ipbe::recursionLimitExceeded() {
  return Ipbe(
      "Protocol message had too many levels of nesting.  May be malicious.  Use ProtoSink.setRecursionLimit() to "
      "increase the depth limit.");
}

void Ipbe::throwTruncatedMessage() { throw truncatedMessage(); }
void Ipbe::throwNegativeSize() { throw negativeSize(); }
void Ipbe::throwMalformedVarint() { throw malformedVarint(); }
void Ipbe::throwInvalidTag() { throw invalidTag(); }
void Ipbe::throwInvalidEndTag() { throw invalidEndTag(); }
void Ipbe::throwInvalidWireType() { throw invalidWireType(); }
void Ipbe::throwRecursionLimitExceeded() { throw recursionLimitExceeded(); }

OutOfSpaceException::OutOfSpaceException(std::int64_t position, std::int64_t limit)
    : ProtoIoError(fmt::format("ProtoSink was writing and ran out of space: (pos {} limit {}).", position, limit)),
      position_(position),
      limit_(limit) {}

void OutOfSpaceException::raise(std::int64_t position, std::int64_t limit) { throw OutOfSpaceException(position, limit); }

}  // namespace vaxo::wirelet
