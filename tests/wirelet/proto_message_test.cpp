/*
 * Tests the binary form and the object behavior of messages: writing, merging, clearing, copying
 * and comparing. libprotobuf serves as the oracle, with a generated message of the same fields
 * that parses our bytes and supplies bytes for us to read. Hand-written byte sequences cover input
 * that the oracle would not produce, such as mistyped fields and stray end-group tags. Several
 * tests reuse one ProtoSource or one message on purpose, because state left over from an earlier
 * use is part of what they check.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_message.hpp"
#include "util/errors.hpp"
#include "wirelet_test.pb.h"

namespace vaxo::wirelet::test {
namespace {

// Returns a view that owns nothing. The string must outlive every ProtoSource that reads it, which
// is why callers keep the serialized text in a named variable.
std::span<const std::byte> asBytes(const std::string& s) {
  return std::as_bytes(std::span<const char>(s.data(), s.size()));
}
std::string asString(const std::vector<std::byte>& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// One message with every field present and values at awkward ends.
void fill(TestMessage& m) {
  // The extremes need the longest varints: a negative int32 and the 64-bit ends each take ten
  // bytes on the wire.
  m.setI32(-5).setU32(0xFFFFFFFFu).setI64(std::numeric_limits<std::int64_t>::min()).setU64(~std::uint64_t{0});
  m.setS64(-3).setF32(0xDEADBEEFu).setF64(0x0123456789ABCDEFull).setFlt(1.5f).setDbl(-0.0).setFlag(true);
  // Color 0 is a real enum value, so it must be written because it was set, even though it is
  // zero.
  m.setColor(0).setName("caf\xC3\xA9 \xF0\x9F\x98\x80");
  const unsigned char blob[] = {0, 0xFF, 0x80, 0x7F};
  m.setBlob(std::as_bytes(std::span(blob)));
  m.getMutableNested().setValue(300).setLabel("inner");
  for (int v : {0, 1, -1, 127, 128, std::numeric_limits<int>::max()}) m.getMutableInts().add(v);
  m.getMutableFixeds().add(-1);
  m.getMutableFixeds().add(7);
  m.getMutableFloats().add(0.1f);
  m.getMutableFloats().add(-std::numeric_limits<float>::infinity());
  m.getMutableLongs().add(-2);
  m.getMutableLongs().add(1LL << 40);
  m.getMutableUlongs().add(-1);
  m.getMutableFixed64s().add(5);
  m.getMutableColors().addValue(1).addValue(2);
  m.getMutableNames().add("a").add("").add("long name");
  m.getMutableBlobs().add(std::as_bytes(std::span(blob)).first(2));
  // One child has only a value and the other only a label, so presence has to be tracked for each
  // element.
  m.getMutableChildren().next().setValue(1);
  m.getMutableChildren().next().setLabel("second");
  m.setLateField(-1000);
}

TEST(ProtoMessageTest, WritesTheSameBytesAsLibprotobufAndReadsItsBytes) {
  TestMessage ours;
  fill(ours);
  const std::vector<std::byte> wire = ours.toByteArray();
  // toByteArray() also leaves the computed size in the message, and it must match the bytes
  // written.
  EXPECT_EQ(static_cast<std::int32_t>(wire.size()), ours.getCachedSize());

  wirelet_oracle::TestMessage oracle;
  ASSERT_TRUE(oracle.ParseFromString(asString(wire)));
  EXPECT_EQ(oracle.i32(), -5);
  EXPECT_EQ(oracle.u32(), 0xFFFFFFFFu);
  EXPECT_EQ(oracle.i64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(oracle.s64(), -3);
  EXPECT_EQ(oracle.f32(), 0xDEADBEEFu);
  EXPECT_TRUE(std::signbit(oracle.dbl()));
  EXPECT_EQ(oracle.color(), wirelet_oracle::RED);
  EXPECT_EQ(oracle.name(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(oracle.nested().value(), 300);
  EXPECT_EQ(oracle.ints_size(), 6);
  EXPECT_EQ(oracle.fixeds(0), 0xFFFFFFFFu);
  EXPECT_EQ(oracle.names(2), "long name");
  EXPECT_EQ(oracle.children(1).label(), "second");
  EXPECT_EQ(oracle.late_field(), -1000);
  // Presence order equals field-number order here, so the bytes are identical.
  EXPECT_EQ(oracle.SerializeAsString(), asString(wire));

  // The opposite direction: bytes produced by libprotobuf are merged into an empty message, which
  // must then equal the one that was filled.
  TestMessage back;
  const std::string theirs = oracle.SerializeAsString();
  ProtoSource source(asBytes(theirs));
  back.mergeFrom(source);
  EXPECT_EQ(back, ours);
}

TEST(ProtoMessageTest, ReadsLibprotobufsUnpackedAndPackedForms) {
  wirelet_oracle::TestMessage oracle;
  for (int i = 0; i < 50; ++i) {
    // The factor makes the varints grow from one byte to four over the run, so the number of
    // elements cannot be derived from the byte count.
    oracle.add_longs(i * 1000003LL);
    oracle.add_colors(static_cast<wirelet_oracle::Color>(i % 3));
    oracle.add_names(std::string(static_cast<std::size_t>(i), 'n'));
    oracle.add_children()->set_value(i);
  }
  TestMessage ours;
  const std::string theirs = oracle.SerializeAsString();
  ProtoSource source(asBytes(theirs));
  ours.mergeFrom(source);
  ASSERT_EQ(ours.getLongs().length(), 50);
  EXPECT_EQ(ours.getLongs().capacity(), 50);  // counted once, grown once
  EXPECT_EQ(ours.getNames().get(49), std::string(49, 'n'));
  EXPECT_EQ(ours.getChildren().get(7).getValue(), 7);
  EXPECT_EQ(asString(ours.toByteArray()), oracle.SerializeAsString());

  // The same field once packed and once unpacked appends both runs in order.
  const std::vector<std::byte> mixed = {std::byte{0x7A}, std::byte{0x02}, std::byte{0x01}, std::byte{0x02},
                                        std::byte{0x78}, std::byte{0x03}};
  TestMessage m;
  // 0x7A is field 15 as a length-delimited run holding 1 and 2; 0x78 is the same field as a single
  // varint, 3. The source is reused, with setInput() replacing its earlier input.
  source.setInput(mixed);
  m.mergeFrom(source);
  EXPECT_EQ(m.getInts().toArray(), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(ProtoMessageTest, UnknownAndMistypedFieldsAreSkipped) {
  // Field 50 as varint, fixed64, length-delimited and fixed32; field 1 (int32) sent as fixed32;
  // an unknown enum number; then a stray end-group tag that ends the merge.
  const std::vector<unsigned> raw = {0x90, 0x03, 0x05, 0x91, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 0x92, 0x03, 2, 0xAA, 0xBB,
                                     0x95, 0x03, 1, 2, 3, 4, 0x0D, 9, 9, 9, 9, 0x58, 0x07, 0x10, 0x2A, 0x0C, 0x08, 0x01};
  // 0x10 0x2A sets u32 to 42. The 0x0C after it is an end-group tag, and the closing 0x08 0x01
  // would set i32 to 1 if the merge read on.
  std::vector<std::byte> input;
  for (unsigned b : raw) input.push_back(static_cast<std::byte>(b));
  TestMessage m;
  ProtoSource source(input);
  m.mergeFrom(source);
  // The exact bit pattern also proves that i32 was set neither by its fixed32 form nor by the
  // bytes after the end-group tag.
  EXPECT_EQ(m.getPresenceBits(), 1 << 1);  // only u32 = 42
  EXPECT_EQ(m.getU32(), 42u);
  EXPECT_EQ(m.getColor(), 2);  // unknown number 7 dropped, default kept
  // The tag that ended the merge stays readable, so a caller can tell a stray end-group from the
  // end of the input.
  EXPECT_EQ(source.getLastTag(), 0x0C);
}

TEST(ProtoMessageTest, NestingIsLimitedTo64Levels) {
  // Builds a chain with one child per level, so levels counts the messages below the top one, and
  // marks the innermost with its depth.
  auto nest = [](int levels) {
    Deep top;
    Deep* at = &top;
    for (int i = 0; i < levels; ++i) at = &at->getMutableChildren().next();
    at->setDepth(levels);
    return top.toByteArray();
  };
  Deep parsed;
  const auto ok = nest(64);
  ProtoSource source(ok);
  parsed.mergeFrom(source);
  // Each nested read must give its level back. If the count stayed up, the second parse of the
  // same 64 levels from this source would be refused.
  EXPECT_EQ(source.getRecursionDepth(), 0);
  Deep again;
  source.setInput(ok);
  again.mergeFrom(source);
  EXPECT_EQ(again, parsed);

  const auto tooDeep = nest(65);
  source.setInput(tooDeep);
  Deep refused;
  try {
    refused.mergeFrom(source);
    FAIL();
  } catch (const InvalidProtocolBufferException& e) {
    EXPECT_NE(std::string(e.what()).find("too many levels of nesting"), std::string::npos);
  }
  // A nested message that ends at an end-group tag is refused.
  const std::vector<std::byte> endInNested = {std::byte{0x72}, std::byte{0x01}, std::byte{0x0C}};
  TestMessage m;
  // 0x72 opens a nested message of one byte, and that byte is the end-group tag 0x0C. At the top
  // level such a tag just ends the merge; here it must throw. The source is used again after the
  // refused parse, with new input.
  source.setInput(endInNested);
  EXPECT_THROW(m.mergeFrom(source), InvalidProtocolBufferException);
  EXPECT_THROW(Deep().toString(), vaxo::util::IllegalStateError);
}

TEST(ProtoMessageTest, ClearCopyAndEquality) {
  TestMessage m;
  EXPECT_EQ(m.getCachedSize(), 0);
  EXPECT_TRUE(m.toByteArray().empty());
  EXPECT_EQ(m.hashCode(), 0);

  m.setFlt(1.5f);
  // clearQuick() drops the presence bits but leaves the value in place, so the getter still
  // returns 1.5. clear() puts the default back, which for this field is NaN.
  m.clearQuick();
  EXPECT_EQ(m.getFlt(), 1.5f);
  EXPECT_EQ(m.getPresenceBits(), 0);
  m.setFlt(1.5f);
  m.clear();
  EXPECT_TRUE(std::isnan(m.getFlt()));

  // clearQuick() keeps the scalars of nested messages too, and clear() after it finds no bit to act on.
  m.getMutableNested().setValue(9);
  m.clearQuick();
  m.clear();
  EXPECT_EQ(m.getNested().getPresenceBits(), 0);

  TestMessage a;
  TestMessage b;
  // NaNs with different payloads count as equal, but 0.0 and -0.0 do not, so equality is not that
  // of the == operator on doubles.
  a.setFlt(std::nanf("1"));
  b.setFlt(std::nanf("2"));
  EXPECT_EQ(a, b);
  a.setDbl(0.0);
  b.setDbl(-0.0);
  EXPECT_FALSE(a == b);
  TestMessage c;
  // Presence takes part in equality: a field set to 0 differs from one never set.
  c.setI32(0);
  EXPECT_FALSE(c == TestMessage());

  TestMessage full;
  fill(full);
  std::unique_ptr<ProtoMessage> copy = full.clone();
  EXPECT_EQ(*copy, full);
  // copyFrom() accepts any ProtoMessage at compile time, so a different message type is caught
  // only at run time.
  EXPECT_THROW(TestMessage().copyFrom(Deep()), std::bad_cast);
}

TEST(ProtoMessageTest, ByteArraysAndStaleNestedSizes) {
  TestMessage m;
  m.getMutableNested().setValue(1);
  // Stores the sizes, and the next line makes the nested message larger than its stored size.
  // Written with the old size, the result could not be read back as the same message.
  m.getSerializedSize();
  m.getMutableNested().setLabel("grown after sizing");
  const auto wire = m.toByteArray();  // refreshes the nested size first
  TestMessage back;
  ProtoSource source(wire);
  back.mergeFrom(source);
  EXPECT_EQ(back, m);

  // The target must be filled exactly; three spare bytes are reported as an error, not left
  // unused.
  std::vector<std::byte> larger(wire.size() + 3);
  try {
    ProtoMessage::toByteArray(m, larger);
    FAIL();
  } catch (const vaxo::util::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Did not write as much data as expected. Remaining bytes: 3");
  }
  std::vector<std::byte> smaller(wire.size() - 1);
  try {
    ProtoMessage::toByteArray(m, smaller);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Serializing to a byte array threw an IOException (should never happen).");
    // The general error carries the cause nested inside it, so a caller can still find out that
    // the space ran out.
    EXPECT_THROW(std::rethrow_if_nested(e), OutOfSpaceException);
  }
  // An offset of 4 with the full length would end four bytes past the array, so the range is
  // rejected.
  EXPECT_THROW(ProtoMessage::toByteArray(m, larger, 4, static_cast<std::int64_t>(larger.size())),
               vaxo::util::IndexOutOfBoundsError);
}

TEST(ProtoMessageTest, ReusedMessagesMergeIntoClearedElements) {
  TestMessage first;
  first.getMutableChildren().next().setValue(1).setLabel("x");
  first.getMutableChildren().next().setValue(2);
  TestMessage shorter;
  shorter.getMutableChildren().next().setValue(3);

  // After copying a shorter list, the second element object keeps stale content;
  // the next read must not merge into it.
  TestMessage reused;
  reused.copyFrom(first);
  // The list now has length 1, but the object behind it in second place still holds value 2.
  reused.getMutableChildren().copyFrom(shorter.getChildren());
  wirelet_oracle::TestMessage oracle;
  oracle.add_children()->set_value(3);
  oracle.add_children()->set_label("only label");
  const std::string theirs = oracle.SerializeAsString();
  ProtoSource source(asBytes(theirs));
  reused.clear();
  reused.mergeFrom(source);
  ASSERT_EQ(reused.getChildren().length(), 2);
  // The second element arrives with a label only. Had it been merged into the stale object, the
  // bit for value would still be set and the 2 would reappear.
  EXPECT_FALSE(reused.getChildren().get(1).getPresenceBits() & 1);
  EXPECT_EQ(reused.getChildren().get(1).getLabel().getString(), "only label");
}

}  // namespace
}  // namespace vaxo::wirelet::test
