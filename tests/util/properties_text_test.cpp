/*
 * Checks parseProperties against a table of small texts, then the error for broken unicode
 * escapes, and last that formatProperties writes text which parses back to the same list. Results
 * are compared as ordered lists of key and value, so order and duplicates count.
 */
#include "util/properties_text.hpp"

#include <gtest/gtest.h>

#include "util/errors.hpp"

namespace vaxo::util {
namespace {

struct ParseCase {
  const char* name;
  std::string_view input;
  PropertyList expected;
};

TEST(PropertiesTextTest, ParsesTheTextFormat) {
  // The inputs are C++ literals, so "k=a\\\\\n" is k=a, two backslashes and a line end: the pair
  // makes one backslash and the line is not continued. A single byte E9 is read as Latin-1 and
  // comes out as the UTF-8 pair C3 A9.
  const ParseCase cases[] = {
      {"plain", "a=b\n", {{"a", "b"}}},
      {"colon and blanks", "  key : value with  blanks\n", {{"key", "value with  blanks"}}},
      {"blank separator", "key value\n", {{"key", "value"}}},
      {"only one separator skipped", "k==v\n", {{"k", "=v"}}},
      {"empty value", "k=\nj\n", {{"k", ""}, {"j", ""}}},
      {"comments", "# c\n! c\n   # indented\nk=v\n", {{"k", "v"}}},
      {"continuation", "k=a\\\n    b\n", {{"k", "ab"}}},
      {"even backslashes end the line", "k=a\\\\\nj=b\n", {{"k", "a\\"}, {"j", "b"}}},
      {"escaped separator in key", "a\\=b=c\n", {{"a=b", "c"}}},
      {"escapes", "k=\\t\\n\\r\\f\\x\n", {{"k", "\t\n\r\fx"}}},
      {"unicode escape", "k=\\u00e9\\u20AC\n", {{"k", "\xC3\xA9\xE2\x82\xAC"}}},
      {"surrogate pair", "k=\\uD83D\\uDE00\n", {{"k", "\xF0\x9F\x98\x80"}}},
      {"latin-1 bytes", "k=\xE9\n", {{"k", "\xC3\xA9"}}},
      {"crlf", "a=1\r\nb=2\rc=3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
      {"comment not continued", "# c \\\nk=v\n", {{"k", "v"}}},
      {"trailing backslash at end", "k=v\\", {{"k", "v"}}},
      {"duplicates kept in order", "k=1\nk=2\n", {{"k", "1"}, {"k", "2"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseProperties(c.input), c.expected) << c.name;
}

TEST(PropertiesTextTest, MalformedUnicodeEscapeIsAnArgumentError) {
  // Too few digits at the end of the text, a digit that is not hexadecimal, and a bad escape in a
  // key, which is decoded just as a value is.
  for (std::string_view bad : {"k=\\u12", "k=\\u12G4\n", "\\uZZZZ=v\n"}) {
    try {
      parseProperties(bad);
      ADD_FAILURE() << bad;
    } catch (const IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), "Malformed \\uxxxx encoding.");
    }
  }
}

TEST(PropertiesTextTest, FormattedTextReadsBackTheSame) {
  // Each entry would change on reading if written raw: a blank or "=" would end the key, a leading
  // blank would be skipped, and a line break would cut the value.
  const PropertyList entries = {{"UNIQUE_SENDER_ID", "-12"},
                                {"a key", " leading blank"},
                                {"sep=:#!", "line\nbreak\ttab\\"},
                                {"utf8", "\xC3\xA9\xF0\x9F\x98\x80"}};
  EXPECT_EQ(parseProperties(formatProperties(entries)), entries);
}

}  // namespace
}  // namespace vaxo::util
