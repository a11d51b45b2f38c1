/*
 * Checks UTF-8 decoding and encoding byte by byte, along with a few argument checks. The strict
 * decoder must reject malformed input with a given message, while the lenient one substitutes
 * U+FFFD and is compared with Python's decoder, run as a subprocess. The encoder must refuse
 * malformed text and output ranges that are too small. Messages caught in a try block are compared
 * whole, so rewording one breaks its test.
 */
#include "wirelet/utf8.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "byte_builders.hpp"
#include "subprocess.hpp"
#include "util/errors.hpp"
#include "wirelet/proto_util.hpp"

namespace vaxo::wirelet {
namespace {

using vaxo::util::IllegalArgumentError;
using vaxo::util::IndexOutOfBoundsError;
using vaxo::testing::bytesOf;
using vaxo::testing::normalHex;
using vaxo::testing::toHex;

// Malformed and well-formed inputs with the strict decoder's verdict.
struct StrictCase {
  // Converted as a C string, so a case cannot contain a zero byte.
  const char* input;
  const char* error;  // nullptr: decodes to itself
};
// The limits are tested from both sides: F4 8F BF BF is U+10FFFF and accepted, F4 90 80 80 would
// be U+110000 and is not. E0 80 80 and F0 80 80 80 are overlong forms, and ED A0 80 is the
// surrogate U+D800. The message depends on what follows, too: a lone 80 gets the general text, 80
// 41 the one about a leading byte.
constexpr StrictCase kStrictCases[] = {
    {"", nullptr},
    {"plain ascii", nullptr},
    {"\xC3\xA9", nullptr},
    {"\xE2\x82\xAC", nullptr},
    {"\xF0\x9F\x98\x80", nullptr},
    {"\xF4\x8F\xBF\xBF", nullptr},
    {"\x80", "Invalid UTF-8"},
    {"\x80\x41", "Invalid UTF-8: Illegal leading byte in 2 bytes utf"},
    {"\xC0\x80", "Invalid UTF-8: Illegal leading byte in 2 bytes utf"},
    {"\xC3\x41", "Invalid UTF-8: Illegal trailing byte in 2 bytes utf"},
    {"\xE0\x80\x80", "Invalid UTF-8"},
    {"\xED\xA0\x80", "Invalid UTF-8"},
    {"\xF0\x80\x80\x80", "Invalid UTF-8"},
    {"\xF4\x90\x80\x80", "Invalid UTF-8"},
    {"\xF5\x80\x80\x80", "Invalid UTF-8"},
    {"ab\xE2\x82", "Invalid UTF-8"},
    {"\xF0\x9F\x98", "Invalid UTF-8"},
};

TEST(Utf8Test, StrictDecoderAcceptsWellFormedInputAndNamesEachFault) {
  for (const StrictCase& c : kStrictCases) {
    const std::string input = c.input;
    // Decoding must replace earlier content, not append to it.
    std::string builder = "stale";
    if (c.error == nullptr) {
      Utf8::decodeArray(bytesOf(input), builder);
      EXPECT_EQ(builder, input) << toHex(bytesOf(input));
      EXPECT_TRUE(Utf8::isWellFormed(bytesOf(input))) << toHex(bytesOf(input));
    } else {
      try {
        Utf8::decodeArray(bytesOf(input), builder);
        // Records the failure without leaving the test, so the remaining cases still run.
        ADD_FAILURE() << "no error for " << toHex(bytesOf(input));
      } catch (const IllegalArgumentError& e) {
        EXPECT_STREQ(e.what(), c.error) << toHex(bytesOf(input));
      }
      EXPECT_FALSE(Utf8::isWellFormed(bytesOf(input))) << toHex(bytesOf(input));
    }
  }
}

TEST(Utf8Test, StrictDecoderChecksItsRange) {
  const std::string input = "abc";
  std::string builder;
  try {
    Utf8::decodeArray(bytesOf(input), 1, -1, builder);
    FAIL();
  } catch (const IndexOutOfBoundsError& e) {
    EXPECT_STREQ(e.what(), "buffer length=3, index=1, size=-1");
  }
  Utf8::decodeArray(bytesOf(input), 1, 2, builder);
  EXPECT_EQ(builder, "bc");
  // Offset 3 with length 0 is the empty range at the very end and valid; offset 4 with length 0 is
  // among the bad ranges below.
  Utf8::decodeArray(bytesOf(input), 3, 0, builder);
  EXPECT_EQ(builder, "");
  // Huge and negative ranges, whose sums would wrap in 64 bits, fail with the
  // range in the text and never read.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // 1 + kMax does not fit in 64 bits, so a check that simply adds offset and length could take it
  // for a small range. {2, 2} ends at 4, just one past the input.
  constexpr std::pair<std::int64_t, std::int64_t> kBadRanges[] = {
      {kMax, kMax}, {1, kMax}, {3, kMax}, {kMax, 0}, {kMax, 1}, {4, 0}, {0, 4},
      {2, 2},       {-1, 1},   {kMin, 2}, {kMin, kMin}, {1, kMin}, {-1, kMax}, {kMax, -1},
  };
  for (const auto& [offset, length] : kBadRanges) {
    builder = "kept";
    try {
      Utf8::decodeArray(bytesOf(input), offset, length, builder);
      ADD_FAILURE() << offset << ", " << length;
    } catch (const IndexOutOfBoundsError& e) {
      EXPECT_EQ(std::string(e.what()),
                "buffer length=3, index=" + std::to_string(offset) + ", size=" + std::to_string(length));
    }
    // The range is checked before the output is touched, so a refused call leaves the earlier
    // text.
    EXPECT_EQ(builder, "kept");
  }
}

// The lenient decoder must give what Python's decoder gives with errors="replace":
// one U+FFFD per maximal malformed subpart.
TEST(Utf8Test, LenientDecoderReplacesLikePython) {
  // E2 82 41 gives one U+FFFD and then "A", since E2 82 is the start of a valid sequence; E0 80 80
  // gives three, since 80 cannot follow E0. The split literals keep the letters "b" and "c" from
  // being read as further hex digits of the escape before them.
  const std::vector<std::string> inputs = {
      "",       "ok",         "\x80",         "\x80\x41",     "\xC0\x80",         "\xC3\x41",        "\xC3",
      "\xE0\x80\x80", "\xED\xA0\x80", "\xE2\x82", "\xE2\x82\x41", "\xF0\x80\x80\x80", "\xF4\x90\x80\x80", "\xF0\x9F\x98",
      "\xF0\x9F\x98\x41", "\xF5\xFF", "a\xFE" "b\xC3\xA9" "c", "\xF0\x9F\x98\x80\xE2\x82\xAC"};
  std::vector<std::string> argv = {"/usr/bin/python3", "-c",
                                   "import sys\n"
                                   "for h in sys.argv[1:]:\n"
                                   "    print(bytes.fromhex(h[1:]).decode('utf-8', 'replace').encode('utf-8').hex())\n"};
  // The "x" keeps the argument for the empty input from being empty; the script drops it with
  // h[1:].
  for (const std::string& input : inputs) argv.push_back("x" + toHex(bytesOf(input)));
  const auto result = vaxo::testing::runProcess(argv);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> expected;
  std::string line;
  // Each result ends with a newline, so an empty one still adds an entry and expected[i] stays
  // paired with inputs[i].
  for (char c : result.out) {
    if (c == '\n') {
      expected.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  ASSERT_EQ(expected.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::string text = "stale";
    DefaultUtf8Decoder::instance().decode(bytesOf(inputs[i]), text);
    EXPECT_EQ(toHex(bytesOf(text)), normalHex(expected[i])) << toHex(bytesOf(inputs[i]));
  }
}

TEST(Utf8Test, EncodingChecksTheTextAndTheRoom) {
  EXPECT_EQ(Utf8::encodedLength(""), 0);
  EXPECT_EQ(Utf8::encodedLength("\xC3\xA9"), 2);
  EXPECT_EQ(Utf8::encodedLength("\xF0\x9F\x98\x80"), 4);
  try {
    Utf8::encodedLength("ab\xED\xA0\x80");
    FAIL();
  } catch (const IllegalArgumentError& e) {
    // The index is the byte position where the malformed sequence starts, after "ab".
    EXPECT_STREQ(e.what(), "Invalid UTF-8 at index 2");
  }

  std::vector<std::byte> out(8);
  // Writes from position 2 with room for 4 bytes and returns the position after the last one: 2 +
  // 1 + 3 = 6.
  EXPECT_EQ(Utf8::encodeArray("a\xE2\x82\xAC", out, 2, 4), 6u);
  EXPECT_EQ(out[2], std::byte{'a'});
  EXPECT_EQ(out[5], std::byte{0xAC});
  try {
    // With room for 3 bytes the limit is position 5. "a" takes position 2, and the three-byte
    // character would need 3 to 5, so the error names index 3 of the output.
    Utf8::encodeArray("a\xE2\x82\xAC", out, 2, 3);
    FAIL();
  } catch (const IndexOutOfBoundsError& e) {
    EXPECT_STREQ(e.what(), "Failed writing \xE2\x82\xAC at index 3");
  }
  try {
    Utf8::encodeArray("abcdef", out, 0, 3);
    FAIL();
  } catch (const IndexOutOfBoundsError& e) {
    EXPECT_STREQ(e.what(), "Failed writing d at index 3");
  }
  // 6 + 3 exceeds the 8 bytes of output, so the range is refused although "a" alone would fit.
  EXPECT_THROW(Utf8::encodeArray("a", out, 6, 3), IndexOutOfBoundsError);
}

TEST(ProtoUtilTest, ChecksAndEquality) {
  EXPECT_FALSE(ProtoUtil::isEqual("A1", "a1"));
  EXPECT_TRUE(ProtoUtil::isEqual("", ""));
  // Offset 1 plus length 3 just reaches the size of 4; length 4 would end at 5.
  EXPECT_NO_THROW(ProtoUtil::checkBounds(4, 1, 3));
  EXPECT_THROW(ProtoUtil::checkBounds(4, 1, 4), IndexOutOfBoundsError);
  EXPECT_THROW(ProtoUtil::checkBounds(4, -1, 1), IndexOutOfBoundsError);
  try {
    ProtoUtil::checkState(false, "native buffer access is disabled on this platform");
    FAIL();
  } catch (const vaxo::util::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "native buffer access is disabled on this platform");
  }
  EXPECT_THROW(ProtoUtil::checkArgument(false, "x"), IllegalArgumentError);
}

}  // namespace
}  // namespace vaxo::wirelet
