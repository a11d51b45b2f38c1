// The runs of a list found a block at a time: against a byte-by-byte scan
// of the same texts, every separator and other control bytes included, runs
// across and against the ends of the 64-byte blocks, and the texts' ends.

#include "core/io/xml/util/whitespace_items.hpp"

#include "core/io/xml/util/text_formats.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vaxo::core::io::xml::util {
namespace {

using Runs = std::vector<std::pair<std::size_t, std::size_t>>;  // offset, length

Runs byScan(std::string_view text) {
  Runs runs;
  std::size_t i = 0;
  while (i < text.size()) {
    if (TextFormats::isSeparator(text[i])) {
      ++i;
      continue;
    }
    const std::size_t first = i;
    while (i < text.size() && !TextFormats::isSeparator(text[i])) ++i;
    runs.emplace_back(first, i - first);
  }
  return runs;
}

Runs byBlocks(std::string_view text, std::size_t& count) {
  const WhitespaceItems items(text);
  count = items.count();
  Runs runs;
  items.forEach([&](const char* first, const char* last) {
    runs.emplace_back(static_cast<std::size_t>(first - text.data()), static_cast<std::size_t>(last - first));
  });
  return runs;
}

TEST(WhitespaceItemsTest, FindsTheRunsAByteByByteScanFinds) {
  const auto same = [](const std::string& text) {
    std::size_t count = 0;
    const Runs expected = byScan(text);
    EXPECT_EQ(byBlocks(text, count), expected) << text.size();
    EXPECT_EQ(count, expected.size()) << text.size();
  };
  for (const char* text : {"", " ", "a", " a ", "1 2  3", "\t1\r\n2\n", "\v1\f\x01", "1\xC2\xA0" "2", "\x1F\x08\x0E!"}) {
    same(text);
  }
  // A run over each block end, one ending right at it, one at the text's end.
  for (std::size_t length : {63u, 64u, 65u, 127u, 128u, 129u, 200u}) {
    same(std::string(length, 'x'));
    same(std::string(length - 1, 'x') + " ");
    same(" " + std::string(length - 1, 'x'));
    same(std::string(63, ' ') + std::string(length, 'y') + "\n");
  }
  // Every byte value, separators and other controls most often.
  std::mt19937 random(5);
  const std::string common = " \t\n\v\f\r\x01\x08\x0E\x1F\x20\x21" "a.-9\x80\xFF";
  for (int i = 0; i < 3000; ++i) {
    std::string text(random() % 300, '\0');
    for (char& c : text) {
      c = random() % 4 == 0 ? static_cast<char>(random() % 256) : common[random() % common.size()];
    }
    same(text);
  }
}

// Items are runs stripped of the bytes up to U+0020 at their ends: the
// split of TextFormats, which the list adapters must agree with.
TEST(WhitespaceItemsTest, StrippedRunsAreTheSplitItems) {
  const std::string text = " a\x01 \x01\x02 \tb\x03" "c \x04" + std::string(70, 'd') + "\r\n";
  const WhitespaceItems items(text);
  std::vector<std::string> stripped;
  items.forEach([&](const char* first, const char* last) {
    TextFormats::forEachWhitespaceSeparatedValue(std::string_view(first, static_cast<std::size_t>(last - first)),
                                                 [&](std::string_view item) { stripped.emplace_back(item); });
  });
  EXPECT_EQ(stripped, TextFormats::splitWhitespaceSeparatedValues(text));
  EXPECT_EQ(items.count(), 4u);
  EXPECT_EQ(stripped.size(), 3u);
}

}  // namespace
}  // namespace vaxo::core::io::xml::util
