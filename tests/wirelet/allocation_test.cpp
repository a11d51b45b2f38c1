// Steady-state allocation of the message runtime: this binary links the
// counting global operator new and delete, so it runs alone (its own test
// target). A receive path decodes every datagram into one
// reused message and a send path encodes into a buffer it owns; after the
// first message has sized every string, container and nested element,
// neither may allocate.

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <vector>

#include "allocation_counter.hpp"
#include "test_message.hpp"

namespace vaxo::wirelet::test {
namespace {

using ::vaxo::testing::allocationsDuring;

// Every kind of field: scalars, a string and bytes, a nested message, packed
// and unpacked repeated numbers and enums, repeated strings, bytes and
// messages. `scale` varies the content so that successive inputs differ.
void fill(TestMessage& m, int scale) {
  m.setI32(-scale).setU32(0xFFFFFFFFu).setI64(std::numeric_limits<std::int64_t>::min()).setU64(~std::uint64_t{0});
  m.setS64(-3 * scale).setF32(0xDEADBEEFu).setF64(0x0123456789ABCDEFull).setFlt(1.5f).setDbl(-0.25).setFlag(true);
  m.setColor(scale % 3).setName(scale % 2 == 0 ? "caf\xC3\xA9 \xF0\x9F\x98\x80 motor" : "short");
  const unsigned char blob[] = {0, 0xFF, 0x80, 0x7F, 1, 2, 3, 4, 5, 6};
  m.setBlob(std::as_bytes(std::span(blob)).first(static_cast<std::size_t>(4 + scale % 7)));
  m.getMutableNested().setValue(300 * scale).setLabel("inner label");
  for (int i = 0; i < 20 + scale; ++i) {
    m.getMutableInts().add(i * 1000 - scale);
    m.getMutableFixeds().add(-i);
    m.getMutableFloats().add(static_cast<float>(i) * 0.5f);
    m.getMutableLongs().add(std::int64_t{i} << 40);
    m.getMutableUlongs().add(-i);
    m.getMutableFixed64s().add(i);
    m.getMutableColors().addValue(i % 3);
  }
  for (int i = 0; i < 3 + scale; ++i) {
    m.getMutableNames().add(i % 2 == 0 ? "position" : "a somewhat longer element name");
    m.getMutableBlobs().add(std::as_bytes(std::span(blob)).first(static_cast<std::size_t>(i % 10)));
    m.getMutableChildren().next().setValue(i).setLabel("child");
  }
  m.setLateField(-1000);
}

std::vector<std::byte> wireOf(int scale) {
  TestMessage m;
  fill(m, scale);
  return m.toByteArray();
}

TEST(ProtoMessageAllocationTest, DecodingIntoAReusedMessageAllocatesNothingAfterWarmUp) {
  // Inputs of different content, none larger than the warm-up input.
  const std::vector<std::vector<std::byte>> inputs = {wireOf(1), wireOf(4), wireOf(2), wireOf(3)};
  const std::vector<std::byte> warmUp = wireOf(4);
  TestMessage message;
  TestMessage expected;
  ProtoSource source;
  source.setInput(warmUp);
  EXPECT_GT(allocationsDuring([&] { message.mergeFrom(source); }), 0U);  // sizes the storage

  for (const auto& input : inputs) {
    const std::uint64_t count = allocationsDuring([&] {
      for (int round = 0; round < 3; ++round) {
        message.clear();
        source.setInput(input);
        message.mergeFrom(source);
      }
    });
    EXPECT_EQ(count, 0U) << "input of " << input.size() << " bytes";
    // What was decoded is the message that was encoded.
    source.setInput(input);
    expected.clear().mergeFrom(source);
    EXPECT_EQ(message, expected);
    EXPECT_EQ(message.toByteArray(), input);
  }
  // The quick clear keeps storage too.
  EXPECT_EQ(allocationsDuring([&] {
              message.clearQuick();
              source.setInput(inputs[0]);
              message.mergeFrom(source);
            }),
            0U);
}

TEST(ProtoMessageAllocationTest, EncodingIntoACallerOwnedRegionAllocatesNothing) {
  TestMessage message;
  fill(message, 3);
  const std::vector<std::byte> expected = message.toByteArray();
  std::vector<std::byte> buffer(expected.size());
  ProtoSink sink;

  const std::uint64_t count = allocationsDuring([&] {
    sink.setOutput(buffer);
    message.getSerializedSize();
    static_cast<const ProtoMessage&>(message).writeTo(sink);
  });
  EXPECT_EQ(count, 0U);
  EXPECT_EQ(std::vector<std::byte>(sink.written().begin(), sink.written().end()), expected);

  std::fill(buffer.begin(), buffer.end(), std::byte{0});
  EXPECT_EQ(allocationsDuring([&] { ProtoMessage::toByteArray(message, buffer); }), 0U);
  EXPECT_EQ(buffer, expected);
}

TEST(ProtoMessageAllocationTest, JsonIntoAReusedSinkAllocatesNothingAfterWarmUp) {
  // The log printer decodes each record into one message and writes it as
  // one compact line into one sink; string fields decode their text on the way.
  const std::vector<std::byte> input = wireOf(2);
  TestMessage message;
  ProtoSource source;
  JsonSink sink = JsonSink::newInstance();
  const auto printRecord = [&] {
    message.clear();
    source.setInput(input);
    message.mergeFrom(source);
    sink.clear();
    sink.writeMessage(message);
  };
  printRecord();
  const std::string expected = sink.toString();
  EXPECT_EQ(allocationsDuring([&] {
              for (int round = 0; round < 3; ++round) printRecord();
            }),
            0U);
  EXPECT_EQ(sink.toString(), expected);
}

TEST(ProtoMessageAllocationTest, TheCounterSeesAllocations) {
  // Guards the tests above against a replacement that is not in effect.
  EXPECT_EQ(allocationsDuring([] { ::operator delete(::operator new(100)); }), 1U);
}

}  // namespace
}  // namespace vaxo::wirelet::test
