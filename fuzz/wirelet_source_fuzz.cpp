// Arbitrary bytes merged into the test messages through ProtoSource. The
// invariants: no crash and no sanitizer report; every failure is an
// InvalidProtocolBufferException; a message that was read writes bytes that
// read back into a message writing the same bytes (an empty repeated field
// loses its presence on the wire, so the messages themselves may differ),
// and its JSON text is well-formed UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "test_message.hpp"
#include "wirelet/utf8.hpp"

namespace {

using vaxo::wirelet::InvalidProtocolBufferException;
using vaxo::wirelet::JsonSink;
using vaxo::wirelet::ProtoSource;
using vaxo::wirelet::Utf8;

template <class Message>
void check(std::span<const std::byte> input, bool json) {
  static Message message;  // reused, as the receive paths reuse theirs
  static Message back;
  static ProtoSource source;
  message.clear();
  source.setInput(input);
  try {
    message.mergeFrom(source);
  } catch (const InvalidProtocolBufferException&) {
    return;
  }
  const auto wire = message.toByteArray();
  back.clear();
  source.setInput(wire);
  back.mergeFrom(source);
  if (back.toByteArray() != wire) std::abort();
  if (json) {
    JsonSink sink = JsonSink::newInstance();
    sink.writeMessageSilent(message);
    if (!Utf8::isWellFormed(sink.getBuffer().asBytes())) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> input(reinterpret_cast<const std::byte*>(data), size);
  check<vaxo::wirelet::test::TestMessage>(input, true);
  check<vaxo::wirelet::test::Deep>(input, false);
  return 0;
}
