/*
 * Checks wildcards in two ways: the anchored regular expression they translate to, and the texts
 * the compiled pattern accepts. Hand-written cases cover UTF-8, line terminators and stray bytes,
 * and an exhaustive comparison with std::regex covers short ASCII inputs. A last case uses a text
 * on which naive backtracking would blow up.
 */
#include "util/wildcard_pattern.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "util/errors.hpp"

namespace vaxo::util {
namespace {

struct WildcardCase {
  const char* wildcard;
  const char* expression;
  std::vector<const char*> matching;
  std::vector<const char*> notMatching;
};

const WildcardCase kCases[] = {
    {"", "^$", {""}, {"a", " "}},
    {"*", "^.*$", {"", "abc", "\xC3\xA9", "a b"}, {"a\nb", "\r", "x\xE2\x80\xA8"}},
    {"X-??",
     "^X-..$",
     {"X-01",
      "X-\xC3\xA9"
      "1",
      "X-\xF0\x9F\x98\x80\xE2\x82\xAC"},
     {"X-1", "X-001", "X-\n1", "x-01"}},
    {"a.b", "^a\\.b$", {"a.b"}, {"axb", "a.bc"}},
    {"ab+c", "^ab\\+c$", {"ab+c"}, {"abc", "abbc"}},
    {"a++b", "^a\\+\\+b$", {"a++b"}, {"ab", "aab"}},
    {"[x](y){z}|$^", "^\\[x\\]\\(y\\)\\{z\\}\\|\\$\\^$", {"[x](y){z}|$^"}, {"x", "y", "", "[x](y){z}|"}},
    {"a\\b", "^a\\\\b$", {"a\\b"}, {"ab", "a\\\\b"}},
    {"abc", "^abc$", {"abc"}, {"ABC", "abcd", "ab"}},
    {"*a*", "^.*a.*$", {"a", "banana", "xxa"}, {"", "bnn", "b\na"}},
    {"a*b*c", "^a.*b.*c$", {"abc", "aXbYc", "abbbc", "acbc"}, {"ac", "abcx", "a\nbc"}},
    {"?",
     "^.$",
     {"a", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF", "\xC3"},
     {"", "ab", "\n", "\r", "\xC2\x85", "\xE2\x80\xA9"}},
    {"a\nb", "^a\nb$", {"a\nb"}, {"a b", "ab"}},
    {"??", "^..$", {"\xE2\x82", "\xC0\xAF"}, {"\xE2\x82\xAC", "\xED\xA0\x80"}},  // stray bytes count one each
    {"\xFF*", "^\xFF.*$", {"\xFF", "\xFFx"}, {"\xFE", "x\xFF"}},
    {"\xC3\xA9t\xC3\xA9", "^\xC3\xA9t\xC3\xA9$", {"\xC3\xA9t\xC3\xA9"}, {"ete", "\xC3\x89t\xC3\xA9"}},
    {"**?**", "^.*.*..*.*$", {"a", "abc"}, {""}},
};

TEST(WildcardPatternTest, Cases) {
  for (const WildcardCase& c : kCases) {
    SCOPED_TRACE(c.wildcard);
    EXPECT_EQ(WildcardPattern::wildcardToRegexPattern(c.wildcard), c.expression);
    const WildcardPattern pattern = WildcardPattern::compile(c.wildcard);
    EXPECT_EQ(pattern.pattern(), c.expression);
    for (const char* text : c.matching) EXPECT_TRUE(pattern.matches(text)) << text;
    for (const char* text : c.notMatching) EXPECT_FALSE(pattern.matches(text)) << text;
  }
  EXPECT_THROW(WildcardPattern::compile(static_cast<const char*>(nullptr)), NullArgumentError);
  EXPECT_THROW(WildcardPattern::wildcardToRegexPattern(static_cast<const char*>(nullptr)), NullArgumentError);
}

// Every wildcard over a small alphabet against every short text, checked
// against std::regex on the translated expression.
TEST(WildcardPatternTest, AgreesWithRegexEngine) {
  const auto all = [](std::string_view alphabet, std::size_t maxLength) {
    std::vector<std::string> out = {""};
    for (std::size_t begin = 0, length = 1; length <= maxLength; ++length) {
      // The strings from begin to end are those of the previous length. The end is fixed before
      // the list grows, so a round extends just these. Five characters up to length 4 give 1 + 5 +
      // 25 + 125 + 625 = 781 wildcards.
      const std::size_t end = out.size();
      for (std::size_t i = begin; i < end; ++i) {
        for (const char c : alphabet) out.push_back(out[i] + c);
      }
      begin = end;
    }
    return out;
  };
  const std::vector<std::string> wildcards = all("a*?.+", 4);
  const std::vector<std::string> texts = all("a.+\n", 4);
  for (const std::string& wildcard : wildcards) {
    const WildcardPattern pattern = WildcardPattern::compile(wildcard);
    // std::regex works on bytes here, so the comparison holds for ASCII alphabets like these two.
    const std::regex peer(WildcardPattern::wildcardToRegexPattern(wildcard));
    for (const std::string& text : texts) {
      ASSERT_EQ(pattern.matches(text), std::regex_match(text, peer)) << '"' << wildcard << "\" on \"" << text << '"';
    }
  }
}

TEST(WildcardPatternTest, ManyStarsOnLongTextStayFast) {
  // Without a final b every way to place the a's fails, and a matcher that tried them all would
  // not finish in reasonable time.
  const WildcardPattern pattern = WildcardPattern::compile("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b");
  const std::string text(20000, 'a');
  EXPECT_FALSE(pattern.matches(text));
  EXPECT_TRUE(pattern.matches(text + "b"));
}

}  // namespace
}  // namespace vaxo::util
