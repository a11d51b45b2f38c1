/*
 * Exercises the repeated-field containers for strings, bytes and messages through their public
 * calls. length() counts the elements in use and capacity() those there is room for, so the tests
 * compare the two, or the addresses of elements, before and after a call to see whether storage
 * was reused.
 */
#include "wirelet/repeated_object.hpp"

#include <gtest/gtest.h>

#include <set>

#include "test_message.hpp"
#include "util/errors.hpp"

namespace vaxo::wirelet {
namespace {

using test::Nested;

TEST(RepeatedObjectTest, NewContainerIsEmpty) {
  RepeatedString strings;
  EXPECT_EQ(strings.length(), 0);
  EXPECT_EQ(strings.capacity(), 0);
  EXPECT_THROW(strings.get(0), vaxo::util::IndexOutOfBoundsError);
  EXPECT_EQ(strings.toString(), "[]");
  EXPECT_EQ(strings.hashCode(), 0);
}

TEST(RepeatedObjectTest, NextGrowsGeometricallyAndReusesElementsAfterClear) {
  RepeatedMessage<Nested> messages;
  std::set<std::int32_t> capacities;
  for (int i = 0; i < 1000; ++i) {
    messages.next().setValue(i);
    capacities.insert(messages.capacity());
  }
  EXPECT_LT(capacities.size(), 20u);  // not one new array per element

  // clear() must keep the element objects and their order: the second fill has to return each
  // address recorded here, without growing.
  std::vector<const Nested*> before;
  for (const Nested& m : messages) before.push_back(&m);
  messages.clear();
  EXPECT_EQ(messages.length(), 0);
  const std::int32_t capacity = messages.capacity();
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(&messages.next(), before[i]);
  EXPECT_EQ(messages.capacity(), capacity);

  // Four calls within reserve(4) must leave the capacity at exactly 4.
  RepeatedString strings;
  strings.reserve(4);
  for (int i = 0; i < 4; ++i) strings.next();
  EXPECT_EQ(strings.capacity(), 4);
}

TEST(RepeatedObjectTest, NextHandsOutAClearedElement) {
  RepeatedBytes longer;
  const std::byte two[] = {std::byte{1}, std::byte{2}};
  longer.add(two).add(two).add(two);
  RepeatedBytes shorter;
  shorter.add(two);
  longer.copyFrom(shorter);  // elements 1 and 2 keep their old bytes as spares
  EXPECT_EQ(longer.length(), 1);
  EXPECT_EQ(longer.capacity(), 3);
  EXPECT_EQ(longer.next().length(), 0);

  RepeatedMessage<Nested> messages;
  messages.next().setValue(5);
  // The element that held 5 is handed out again, and must come back with no field marked present.
  messages.clearQuick();
  EXPECT_EQ(messages.next().getPresenceBits(), 0);
}

TEST(RepeatedObjectTest, CopyAddAllAndEquality) {
  RepeatedString a;
  a.add("x").add("caf\xC3\xA9");
  RepeatedString b;
  b.copyFrom(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b.toString(), "[x, caf\xC3\xA9]");
  // Appending a container to itself must stop at the original length: 2 elements become 4, and
  // index 3 repeats index 1.
  b.addAll(b);
  EXPECT_EQ(b.length(), 4);
  EXPECT_EQ(b.get(3), "caf\xC3\xA9");
  EXPECT_FALSE(a == b);
  // Two empty containers still differ when their element types differ.
  RepeatedBytes bytes;
  EXPECT_FALSE(RepeatedString() == bytes);

  RepeatedMessage<Nested> messages;
  messages.next().setLabel("m");
  RepeatedMessage<Nested> other;
  other.addAll(messages);
  EXPECT_EQ(other, messages);
  other.get(0).setValue(1);
  EXPECT_FALSE(other == messages);
}

TEST(RepeatedObjectTest, StringTextIsDecodedOnce) {
  RepeatedString strings;
  auto store = strings.next().setSize(2);
  store[0] = std::byte{'o'};
  store[1] = std::byte{'k'};
  const std::string& text = strings.get(0);
  EXPECT_EQ(text, "ok");
  // A second read returns the same string object, not a new one.
  EXPECT_EQ(&strings.get(0), &text);
}

}  // namespace
}  // namespace vaxo::wirelet
