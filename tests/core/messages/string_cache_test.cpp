/*
 * Checks which text StringCache returns for a received field and when it keeps an entry for it.
 * Each test fills a Utf8String through receive(), reads it through getCached() and then uses
 * size() to tell a stored text from one that was only decoded. ConstantHash replaces the hash
 * where a test needs two texts under one key.
 */
#include "core/messages/nano/string_cache.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/errors.hpp"

namespace vaxo::core::messages::nano {
namespace {

// A field as the wire reader leaves it: bytes, no text yet.
void receive(wirelet::Utf8String& field, std::string_view bytes) {
  // setSize() hands out the field's own buffer, so the bytes are written in place. The copy is
  // skipped for empty input because memcpy must not be given a null pointer, even for zero bytes.
  auto out = field.setSize(static_cast<std::int32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
}

// Every byte string gets the same key, so every second text collides.
class ConstantHash final : public hashing::LongHashFunction {
 public:
  using LongHashFunction::hashBytes;
  std::int64_t hashBytes(std::span<const std::byte>) const noexcept override { return 7; }
};

TEST(StringCacheTest, EmptyFieldGivesTheEmptyTextWithoutAnEntry) {
  StringCache cache;
  wirelet::Utf8String field;
  receive(field, "");
  EXPECT_EQ(cache.getCached(field), "");
  EXPECT_EQ(cache.size(), 0U);
}

TEST(StringCacheTest, SameBytesInTwoDatagramsShareOneEntry) {
  StringCache cache;
  wirelet::Utf8String first, second;
  receive(first, "X8-3 \xC2\xB0");
  receive(second, "X8-3 \xC2\xB0");
  EXPECT_EQ(cache.getCached(first), "X8-3 \xC2\xB0");
  EXPECT_TRUE(first.hasText());  // stored back: the next read is no look-up
  EXPECT_EQ(cache.getCached(second), "X8-3 \xC2\xB0");
  EXPECT_EQ(cache.size(), 1U);
  // Refilling a field that already holds a text must drop that text, or this read would still give
  // the old one.
  receive(second, "other");
  EXPECT_EQ(cache.getCached(second), "other");
  EXPECT_EQ(cache.size(), 2U);
}

TEST(StringCacheTest, TextSetByTheProgramIsItsOwnText) {
  StringCache cache;
  wirelet::Utf8String field("family");
  EXPECT_EQ(cache.getCached(field), "family");
  EXPECT_EQ(cache.size(), 0U);
}

TEST(StringCacheTest, ACollidingKeyNeverYieldsTheOtherText) {
  const ConstantHash hash;
  StringCache cache(hash);
  wirelet::Utf8String a, b, c;
  // All three fields get key 7, so the count stays at 1 although two different texts are read. A
  // hit therefore has to compare the bytes as well as the key.
  receive(a, "module-a");
  receive(b, "module-b");
  receive(c, "module-a");
  EXPECT_EQ(cache.getCached(a), "module-a");
  EXPECT_EQ(cache.getCached(b), "module-b");
  EXPECT_EQ(cache.getCached(c), "module-a");
  EXPECT_EQ(cache.size(), 1U);
}

TEST(StringCacheTest, MalformedBytesFailAndLeaveNoEntry) {
  StringCache cache;
  wirelet::Utf8String bad, good;
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte.
  receive(bad, "\xC3\x28");
  receive(good, "ok");
  EXPECT_THROW(cache.getCached(bad), vaxo::util::IllegalArgumentError);
  EXPECT_EQ(cache.size(), 0U);
  EXPECT_FALSE(bad.hasText());
  EXPECT_EQ(cache.getCached(good), "ok");
}

TEST(StringCacheTest, StopsGrowingAtItsBoundAndStillDecodes) {
  StringCache cache;
  wirelet::Utf8String field;
  for (std::size_t i = 0; i < StringCache::kMaxEntries + 50; ++i) {
    const std::string text = "serial-" + std::to_string(i);
    receive(field, text);
    ASSERT_EQ(cache.getCached(field), text);
  }
  EXPECT_EQ(cache.size(), StringCache::kMaxEntries);

  StringCache big;
  // With its tail each text is half the byte bound plus 2, so two of them can't fit together and
  // only one is kept.
  const std::string large(StringCache::kMaxStoredBytes / 2 + 1, 'x');
  for (char tail : {'a', 'b', 'c'}) {
    receive(field, large + tail);
    ASSERT_EQ(big.getCached(field), large + tail);
  }
  EXPECT_EQ(big.size(), 1U);
}

}  // namespace
}  // namespace vaxo::core::messages::nano
