/*
 * Exercises a string value that can hold UTF-8 bytes, text or both, and makes the missing form
 * only when it is asked for. hasBytes() and hasText() show which forms are present, and a counting
 * decoder shows how often bytes were turned into text. Other tests cover growth of the store,
 * equality across forms, copying and moving.
 */
#include "wirelet/utf8_string.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "util/errors.hpp"

namespace vaxo::wirelet {
namespace {

// Counts decodes, to tell cached texts from fresh ones.
class CountingDecoder final : public Utf8Decoder {
 public:
  void decode(std::span<const std::byte> bytes, std::string& text) const override {
    ++calls;
    DefaultUtf8Decoder::instance().decode(bytes, text);
  }
  // Mutable because decode() is const in the interface.
  mutable int calls = 0;
};

// Stores the bytes unchecked, which lets the tests plant malformed input, and leaves the value
// without text.
void fill(Utf8String& value, std::string_view bytes) {
  auto store = value.setSize(static_cast<std::int32_t>(bytes.size()));
  std::memcpy(store.data(), bytes.data(), bytes.size());
}

TEST(Utf8StringTest, NewAndClearedValuesAreEmptyInBothForms) {
  Utf8String value;
  CountingDecoder decoder;
  EXPECT_EQ(value.size(), 0);
  EXPECT_EQ(value.getString(decoder), "");
  EXPECT_EQ(decoder.calls, 0);
  EXPECT_EQ(value.capacity(), 0);

  fill(value, "hello");
  value.clear();
  // clear() keeps the five-byte store but drops the content; the empty text then needs no decoder
  // call.
  EXPECT_EQ(value.capacity(), 5);
  EXPECT_EQ(value.getString(decoder), "");
  EXPECT_EQ(decoder.calls, 0);
}

TEST(Utf8StringTest, BytesAreDecodedOnceOnFirstRequest) {
  Utf8String value;
  CountingDecoder decoder;
  fill(value, "hello");
  EXPECT_FALSE(value.hasText());
  EXPECT_EQ(value.getString(decoder), "hello");
  EXPECT_EQ(value.getString(decoder), "hello");
  EXPECT_EQ(decoder.calls, 1);
}

TEST(Utf8StringTest, TextIsEncodedOnceWhenItsBytesAreNeeded) {
  Utf8String value;
  value.copyFrom("caf\xC3\xA9");
  EXPECT_FALSE(value.hasBytes());
  EXPECT_EQ(value.getString(), "caf\xC3\xA9");
  // Reading the text must not encode it. size() counts bytes, so it forces the encoding: three
  // ASCII letters plus two bytes for the last one make 5.
  EXPECT_FALSE(value.hasBytes());
  EXPECT_EQ(value.size(), 5);
  EXPECT_TRUE(value.hasBytes());
  EXPECT_TRUE(value.hasText());
}

TEST(Utf8StringTest, MalformedTextFailsToEncodeAndStaysTextOnly) {
  Utf8String value;
  value.copyFrom("a\xFF");
  EXPECT_THROW(value.size(), vaxo::util::IllegalArgumentError);
  // A failed encoding must not leave the bytes marked as present, or later calls would use them.
  EXPECT_FALSE(value.hasBytes());
  EXPECT_EQ(value.getString(), "a\xFF");
}

TEST(Utf8StringTest, StoreGrowsByDoublingPlusTwo) {
  Utf8String value;
  value.ensureCapacity(5);
  EXPECT_EQ(value.capacity(), 5);
  // Growth gives 2 * 5 + 2 = 12, though only 6 were asked for; likewise 100 grows to 202 for a
  // request of 150. A smaller request never shrinks the store.
  value.ensureCapacity(6);
  EXPECT_EQ(value.capacity(), 12);
  value.ensureCapacity(0);
  EXPECT_EQ(value.capacity(), 12);
  Utf8String large;
  large.ensureCapacity(100);
  large.ensureCapacity(150);
  EXPECT_EQ(large.capacity(), 202);
  EXPECT_THROW(value.setSize(-1), vaxo::util::IllegalArgumentError);
}

TEST(Utf8StringTest, EqualityComparesUtf8Content) {
  Utf8String fromText("h\xC3\xA9llo");
  Utf8String fromBytes;
  fill(fromBytes, "h\xC3\xA9llo");
  EXPECT_EQ(fromText, fromBytes);
  EXPECT_FALSE(fromText.hasBytes());  // compared without encoding

  // Two different malformed byte strings decode to the same text, yet differ.
  Utf8String badA;
  Utf8String badB;
  fill(badA, "x\xFF");
  fill(badB, "x\xFE");
  EXPECT_EQ(badA.getString(), badB.getString());
  EXPECT_FALSE(badA == badB);
  EXPECT_EQ(badA.hashCode(), 0);
}

TEST(Utf8StringTest, CopyTakesTheOthersForms) {
  Utf8String textOnly("abc");
  Utf8String target;
  fill(target, "zzzz");
  target.copyFrom(textOnly);
  EXPECT_FALSE(target.hasBytes());
  EXPECT_EQ(target.capacity(), 4);  // own bytes left untouched
  EXPECT_EQ(target.getString(), "abc");

  Utf8String bytesOnly;
  fill(bytesOnly, "xyz");
  target.copyFrom(bytesOnly);
  // The old text "abc" must go when bytes are copied in, otherwise getString() would return it for
  // the new content.
  EXPECT_FALSE(target.hasText());
  EXPECT_EQ(target.size(), 3);
  EXPECT_EQ(target, bytesOnly);
  // Copying a value onto itself must keep its content.
  target.copyFrom(target);
  EXPECT_EQ(target.getString(), "xyz");

  Utf8String moved(std::move(target));
  EXPECT_EQ(moved.getString(), "xyz");
  EXPECT_EQ(target.size(), 0);  // NOLINT(bugprone-use-after-move): a moved-from value is empty
}

TEST(Utf8StringTest, CopyFromEncodedMakesTheBytesAtOnce) {
  Utf8String value;
  value.copyFromEncoded("name");
  EXPECT_TRUE(value.hasBytes());
  EXPECT_FALSE(value.hasText());
  EXPECT_EQ(value.getString(), "name");
}

}  // namespace
}  // namespace vaxo::wirelet
