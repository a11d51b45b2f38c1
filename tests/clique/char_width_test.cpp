#include "clique/internal/utils/char_width.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clique/internal/utils/hashing.hpp"
#include "subprocess.hpp"

namespace vaxo::clique::internal::utils {
namespace {

struct WidthCase {
  const char* text;
  std::int32_t width;
};

TEST(CharWidthTest, Texts) {
  const WidthCase cases[] = {
      {"", 0},
      {"abc", 3},
      {"\t", 1},
      {"\x1b", 1},
      {"e\u0301", 1},
      {"\u00AD", 0},
      {"\u202F", 0},
      {"\u200B", 0},
      {"\u65E5\u672C", 4},
      {"\u3000", 2},
      {"\u1100", 1},
      {"\uFF01", 2},
      {"\uFF61", 1},
      {"\u2764", 1},
      {"\u2764\uFE0F", 2},
      {"#\uFE0F", 2},
      {"\U0001F44D", 2},
      {"\U0001F44D\U0001F3FD", 2},
      {"\U0001F3FD", 0},
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 2},
      {"a\u200D", 2},
      {"\U0001F1E9\U0001F1EA", 2},
      {"\U0001F1E9", 1},
      {"\U0001F1E9\U0001F1EA\U0001F1EB", 3},
      {"\U0001F1E9\U0001F1EA\uFE0F", 2},
      {"\U000E0041", 0},
      {"\U00020000", 2},
      {"\U0002FA1F", 2},
      {"\U00030000", 1},
      {"\U0001F700", 1},
      {"\U0001F7E0", 2},
      {"x\u0301\u0301y", 2},
      {"\u200D\U0001F469", 2},       // a leading joiner counts 0 on its own
      {"\xED\xA0\x80", 1},            // a lone surrogate
      {"\xFF\xC3", 2},                // malformed bytes count one each
      {"ab\xE6\x97", 4},              // a cut-off sequence
  };
  for (const WidthCase& c : cases) EXPECT_EQ(CharWidth::of(c.text), c.width) << c.text;
}

// Python's unicodedata, as an independent reading of Unicode: per code point
// "x" (unassigned), 0 (nonspacing, enclosing or format character), 2 (East
// Asian wide or fullwidth) or 1, as runs "start end class".
constexpr const char* kUnicodeClasses = R"(
import unicodedata as ud
def cls(c):
    ch = chr(c)
    cat = ud.category(ch)
    if cat == 'Cn': return 'x'
    if cat in ('Mn', 'Me', 'Cf'): return '0'
    return '2' if ud.east_asian_width(ch) in ('W', 'F') else '1'
def runs(lo, hi):
    start, prev = lo, cls(lo)
    for c in range(lo + 1, hi + 1):
        k = cls(c)
        if k != prev:
            print('%x %x %s' % (start, c - 1, prev))
            start, prev = c, k
    print('%x %x %s' % (start, hi, prev))
runs(0, 0xD7FF)
runs(0xE000, 0x10FFFF)
)";

struct Difference {
  char32_t start;
  char32_t end;
  int ours;
  int unicode;
};

std::string describe(const std::vector<Difference>& differences) {
  std::ostringstream out;
  out << std::hex << std::uppercase;
  for (const Difference& d : differences) out << static_cast<std::uint32_t>(d.start) << "-" << static_cast<std::uint32_t>(d.end) << " " << d.ours << " " << d.unicode << "\n";
  return out.str();
}

// The places where our fixed lists deliberately differ from Unicode's data,
// one line "start-end ours unicode" each, '#' starting a comment.
std::vector<Difference> readExpectedDifferences() {
  std::ifstream in(std::filesystem::path(VAXO_TEST_DATA) / "clique_char_width_unicode_differences.txt");
  std::vector<Difference> differences;
  std::string line;
  while (std::getline(in, line)) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::string range;
    Difference d{};
    if (!(fields >> range >> d.ours >> d.unicode)) continue;
    const auto dash = range.find('-');
    d.start = static_cast<char32_t>(std::stoul(range.substr(0, dash), nullptr, 16));
    d.end = static_cast<char32_t>(std::stoul(range.substr(dash + 1), nullptr, 16));
    differences.push_back(d);
  }
  return differences;
}

// Every assigned code point measured alone against Unicode's width class.
// Combining marks that our zero-width list leaves out (we say 1, Unicode 0)
// are not listed: the list covers only the scripts the modules' names use.
// Differences are merged across unassigned code points.
TEST(CharWidthTest, AgreesWithUnicodeDataOutsideTheListedDifferences) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  const auto result = vaxo::testing::runProcess({"/usr/bin/python3", "-c", kUnicodeClasses});
  ASSERT_EQ(result.exitCode, 0) << result.err;

  std::vector<Difference> found;
  bool open = false;
  std::istringstream runs(result.out);
  std::string startText;
  std::string endText;
  char kind = 0;
  std::size_t runCount = 0;
  while (runs >> startText >> endText >> kind) {
    ++runCount;
    if (kind == 'x') continue;
    const int unicode = kind - '0';
    const auto start = static_cast<char32_t>(std::stoul(startText, nullptr, 16));
    const auto end = static_cast<char32_t>(std::stoul(endText, nullptr, 16));
    for (char32_t c = start; c <= end; ++c) {
      const int ours = CharWidth::of(encodeUtf8(c));
      if (ours == unicode || (ours == 1 && unicode == 0)) {
        open = false;
      } else if (open && found.back().ours == ours && found.back().unicode == unicode) {
        found.back().end = c;
      } else {
        found.push_back({c, c, ours, unicode});
        open = true;
      }
    }
  }
  ASSERT_GT(runCount, 1000U);
  const std::vector<Difference> expected = readExpectedDifferences();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(describe(found), describe(expected));
}

}  // namespace
}  // namespace vaxo::clique::internal::utils
