/*
 * Loads YAML from bytes and compares the resulting value trees with Python's reading of the same
 * bytes, or with fixed expectations where a limit, an error or a text form is at stake.
 * Comparisons with Python run on the canonical text of both sides: the loader gets the bytes in
 * memory, while Python gets them through a file that the fixture writes. Small builders produce
 * the other encodings and the inputs that press on the limits. The last tests turn to the value
 * type itself: its text forms, deep copies, equality and hashing.
 */
#include "core/io/yaml/yaml_loader.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <vector>

#include "byte_builders.hpp"
#include "core/io/yaml/yaml_errors.hpp"
#include "hostile_documents.hpp"
#include "yaml_peer.hpp"

namespace vaxo::core::io::yaml {
namespace {

namespace fs = std::filesystem;
using testing::canonical;
using vaxo::testing::bytesOf;
using testing::pythonReading;
using testing::deepAliasChain;
using testing::wideAliasTree;

// Each test gets a fresh directory, which also receives the reader.py script that pythonReading
// puts beside the document, so a document must not take that name.
class YamlLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so this has to be a writable array, and dir_ can take
    // the path only after the call.
    char pattern[] = "/tmp/vaxo-yaml-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& bytes, const std::string& name = "doc.yaml") {
    const fs::path file = dir_ / name;
    // Binary mode keeps the bytes as given, and the unnamed stream closes at the end of the
    // statement, so the file is complete before Python opens it.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  fs::path dir_;
};

// Plain scalars of every YAML 1.1 kind, and texts that only look like one.
constexpr const char* kScalars[] = {
    "~", "null", "Null", "NULL", "yes", "Yes", "YES", "no", "No", "NO", "true", "True", "TRUE", "false", "False", "FALSE",
    "on", "On", "ON", "off", "Off", "OFF", "y", "n", "yES", "0", "12", "-12", "+12", "1_000", "0b1010", "-0b11", "017",
    "0_", "0o17", "08", "0x1F", "0xff_ff", "-0x10", "190:20:30", "-1:30", "1:60", "12345678901234567890123",
    "-98765432109876543210", "1.5", "-1.5", "1.", "+1.", "0.1", "-0.0", "1.10", ".5", "1.0e+3", "1.0E-3", "1.0e3",
    "1e3", "6.8523015e+5", "685.230_15e+03", "190:20:30.15", "1.0e+999", "1.0e-999", "4.9e-324", "1.7976931348623157e+308",
    ".inf", "-.inf", "+.inf", ".Inf", ".INF", ".nan", ".NaN", ".NAN", "nan", "inf", "1.1.0", "1.2.3-beta", "0x", "_1",
    "1_", "12ab", "héllo", "日本", "a b", "-", "--x", "2.", "3:4:5.5",
};

TEST_F(YamlLoaderTest, PlainScalarsResolveAsPythonsReaderResolvesThem) {
  std::string text;
  for (const char* scalar : kScalars) text += std::string("- ") + scalar + "\n";
  // These items add an empty entry, quoted texts that look like a boolean and an integer, and
  // explicit tags that override what the content alone would give.
  text += "- \n- 'yes'\n- \"12\"\n- !!str 12\n- !!int '7'\n- !!float 3\n- !!bool yes\n- !!null ''\n";
  const YamlValue mine = YamlLoader::loadDocument(bytesOf(text));
  ASSERT_TRUE(mine.isList());
  // On failure pythonReading returns a text that starts with "error: ", and no canonical text
  // starts with e, so a reader that cannot run shows up as a mismatch.
  const std::string theirs = pythonReading(write(text));
  ASSERT_EQ(canonical(mine), theirs);
}

// The canonical text lists map entries in their order and writes aliased content out in full, so
// key order counts here while sharing between base and use does not.
TEST_F(YamlLoaderTest, StructuresAnchorsAndRepeatedKeysMatchPythonsReader) {
  const std::string text =
      "# a comment\n"
      "top: {a: 1, b: [x, {c: d}], a: 3}\n"
      "base: &b {x: 1, y: [2, 3]}\n"
      "use: *b\n"
      "nested:\n  - - deep\n    - {k: v}\n  - []\n  - {}\n"
      "'quoted key': \"line\\nbreak \\u00e9\"\n"
      "folded: >\n  one\n  two\n"
      "literal: |\n  keep\n  lines\n"
      "2: integer key\n"
      "null: null key\n"
      "on: [bool, key]\n";
  const YamlValue mine = YamlLoader::loadDocument(bytesOf(text));
  EXPECT_EQ(canonical(mine), pythonReading(write(text)));
  // The repeated key keeps its first place and takes its last value.
  EXPECT_EQ(findEntry(mine.map(), "top")->toString(), "{a=3, b=[x, {c=d}]}");
}

std::string utf16(std::string_view ascii, bool bigEndian) {
  // One input byte becomes one 16-bit unit, which is right for ASCII only: the letter a gives 61
  // 00 in little-endian order and 00 61 in big-endian order.
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : ascii) {
    if (bigEndian) out += '\0';
    out += c;
    if (!bigEndian) out += '\0';
  }
  return out;
}

std::string utf32(std::string_view ascii, bool bigEndian) {
  // The lengths are explicit because both marks contain zero bytes: taken as C strings, the first
  // would be empty and the second would shrink to FF FE, the UTF-16 mark.
  std::string out = bigEndian ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4);
  for (const char c : ascii) {
    if (bigEndian) out += std::string(3, '\0');
    out += c;
    if (!bigEndian) out += std::string(3, '\0');
  }
  return out;
}

TEST_F(YamlLoaderTest, ByteOrderMarksChooseTheEncoding) {
  const std::string text = "names: [a, b]\nversion: 1.1\n";
  const std::string expected = canonical(YamlLoader::loadDocument(bytesOf(text)));
  // The little-endian UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the fourth
  // input loads correctly only if the longer mark takes precedence.
  const std::string encodings[] = {"\xEF\xBB\xBF" + text, utf16(text, false), utf16(text, true), utf32(text, false),
                                   utf32(text, true)};
  for (std::size_t i = 0; i < std::size(encodings); ++i) {
    EXPECT_EQ(canonical(YamlLoader::loadDocument(bytesOf(encodings[i]))), expected) << "encoding " << i;
  }
  // Python reads the UTF-8 and UTF-16 forms the same way.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(pythonReading(write(encodings[i])), expected) << "encoding " << i;
  // A character beyond the first plane, as a UTF-16 surrogate pair.
  const std::string pair = std::string("\xFF\xFE", 2) + std::string("a\0:\0 \0", 6) + std::string("\x3D\xD8\x00\xDE", 4);
  // The units are D83D and DE00: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which is F0 9F 98 80 in
  // UTF-8.
  EXPECT_EQ(YamlLoader::loadDocument(bytesOf(pair)).map().front().value.text(), "\xF0\x9F\x98\x80");
}

TEST(YamlLoaderNoDocumentTest, NothingCommentsOnlyAndAnEmptyDocumentGiveNull) {
  for (const char* text : {"", "# only a comment\n", "---\n", "~\n", "\xEF\xBB\xBF"}) {
    EXPECT_TRUE(YamlLoader::loadDocument(bytesOf(text)).isNull()) << text;
  }
}

std::string repeated(std::string_view part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each list after the first names the one before it ten times, so a holds 10 texts, b 100 and f
// 1,000,000. Written out, the one-byte texts come to about 1.1 MB, far below the 67108864 bytes
// named in the byte limit's message.
std::string aliasBomb() {
  std::string text = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  for (std::size_t level = 1; level < 6; ++level) {
    text += std::string(names[level]) + ": &" + names[level] + " [";
    for (int i = 0; i < 10; ++i) text += std::string(i == 0 ? "" : ", ") + "*" + names[level - 1];
    text += "]\n";
  }
  return text;
}

TEST(YamlLoaderLimitsTest, AliasesWithinTheLimitsExpandInFull) {
  // 999 levels below the top map, of which the alias brings 989.
  const YamlValue deep = YamlLoader::loadDocument(bytesOf(deepAliasChain(1, 989) + "use: [[[[[[[[[[*a0]]]]]]]]]]\n"));
  const YamlValue* at = findEntry(deep.map(), "use");
  std::size_t depth = 0;
  // With the top map this makes 1000 levels, exactly the limit. The failure inputs repeat the
  // document with one more bracket, which must be refused.
  while (at->isList()) {
    at = &at->list().front();
    ++depth;
  }
  EXPECT_EQ(depth, 999U);
  EXPECT_EQ(at->text(), "x");
  // 30^3 copies of 2,000 bytes: 54 MB, below the byte limit.
  const YamlValue wide = YamlLoader::loadDocument(bytesOf(wideAliasTree(2'000, 30, 3)));
  // Index 29 is the last of 30 items at each level, so this reaches the far end of the expansion.
  EXPECT_EQ(findEntry(wide.map(), "s3")->list()[29].list()[29].list()[29].text().size(), 2'000U);
}

// messageStart is only the beginning of the expected message, and an empty one accepts whatever
// reason the loader gives.
struct BadInput {
  std::string bytes;
  std::string messageStart;
};


// The inputs are binary or huge, so the expected reason names the case.
void PrintTo(const BadInput& b, std::ostream* os) {
  *os << (b.messageStart.empty() ? "(deep nesting)" : b.messageStart) << ", " << b.bytes.size() << " bytes";
}
class YamlLoaderFailureTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(YamlLoaderFailureTest, IsASyntaxErrorWithItsReason) {
  try {
    YamlLoader::loadDocument(bytesOf(GetParam().bytes));
    FAIL() << "loaded";
  } catch (const YamlSyntaxError& e) {
    // Searching backwards from position 0 can match only at the start, so the result is 0 exactly
    // when the message begins with the expected text.
    EXPECT_EQ(std::string(e.what()).rfind(GetParam().messageStart, 0), 0U) << e.what();
  }
}

// Byte positions count from 0 and include the byte order mark, hence byte 3 for the C3 that
// follows EF BB BF. The second long integer has 5,001 digits and 2,000 groups of three characters,
// 11,001 in all. The case with *a0 inside a key shows that keys count towards the depth too: map,
// list and 999 aliased levels make 1001.
INSTANTIATE_TEST_SUITE_P(
    Inputs, YamlLoaderFailureTest,
    ::testing::Values(BadInput{"a: \xFF\n", "Invalid UTF-8 at byte 3"}, BadInput{"\xEF\xBB\xBF\xC3", "Invalid UTF-8 at byte 3"},
                      BadInput{"\xFF\xFE" "a", "Invalid UTF-16: odd number of bytes"},
                      BadInput{std::string("\xFF\xFE\x00\xDC", 4), "Invalid UTF-16: unpaired surrogate at byte 2"},
                      BadInput{std::string("\0\0\xFE\xFF\0\x11\0\0", 8), "Invalid UTF-32: no character at byte 4"},
                      BadInput{"a: 1\n---\nb: 2\n", "expected a single document"}, BadInput{"a: [1, 2\n", "Invalid YAML at line"},
                      BadInput{"a: b: c\n", "Invalid YAML at line"}, BadInput{"- !!int abc\n", "Invalid value for !!int: abc"},
                      BadInput{"- !!float x\n", "Invalid value for !!float: x"}, BadInput{nested(5000), ""},
                      BadInput{"- 1" + std::string(10'000, '0') + "\n", "Integer too long: 10001 characters"},
                      BadInput{"- 1" + std::string(5'000, '0') + repeated(":30", 2'000) + "\n", "Integer too long: 11001"},
                      BadInput{aliasBomb(), "YAML document too large"},
                      BadInput{deepAliasChain(16, 990), "YAML document nested deeper than 1000 levels"},
                      BadInput{deepAliasChain(1, 989) + "use: [[[[[[[[[[[*a0]]]]]]]]]]]\n",
                               "YAML document nested deeper than 1000 levels"},
                      BadInput{deepAliasChain(1, 999) + "? [*a0]\n: key\n", "YAML document nested deeper than 1000 levels"},
                      BadInput{wideAliasTree(1'000, 30, 4), "YAML document too large: more than 67108864 bytes of text"}));

TEST(YamlValueTest, TextFormsOfEveryKind) {
  const YamlValue doc = YamlLoader::loadDocument(bytesOf(
      "[~, yes, off, 0x1F, 1.5, 100.0, 1.0e+7, 0.0001, -.inf, .nan, -0.0, text, [a, [b]], {k: v, n: {m: 1}}]"));
  EXPECT_EQ(doc.toString(),
            "[null, true, false, 31, 1.5, 100.0, 1.0E7, 1.0E-4, -Infinity, NaN, -0.0, text, [a, [b]], {k=v, n={m=1}}]");
}

// Runs work on a thread with a stack of its own size.
void onStackOf(std::size_t bytes, void (*run)()) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread;
  // A function pointer has no portable conversion to void*, so it travels inside a struct. The
  // struct lives in this frame, which is why the thread is joined before returning.
  struct Work {
    void (*run)();
  } work{run};
  const auto entry = [](void* w) -> void* {
    static_cast<Work*>(w)->run();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, entry, &work), 0);
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

TEST(YamlValueTest, DeepValuesCopyAndDieWithoutStackPerLevel) {
  // 200,000 levels of lists and maps would need megabytes of stack to copy
  // or destroy one call per level; the thread has 128 KB.
  onStackOf(128 * 1024, [] {
    YamlValue value("leaf");
    for (int i = 0; i < 200'000; ++i) {
      if (i % 2 == 0) {
        YamlList list(1, YamlValue("a"));
        // Moving the tree built so far keeps each round cheap; copying it would repeat all the
        // levels below every time.
        list.push_back(std::move(value));
        value = YamlValue(std::move(list));
      } else {
        YamlMap map(1);
        map.front() = YamlEntry{YamlValue("k"), std::move(value)};
        value = YamlValue(std::move(map));
      }
    }
    YamlValue copy = value;
    YamlValue assigned;
    assigned = copy;
    // Dropping the original before the walk shows that the assigned copy does not depend on it.
    // The two copies are destroyed when the lambda ends, still on the small stack.
    value = YamlValue();
    const YamlValue* at = &assigned;
    std::size_t depth = 0;
    while (!at->isText()) {
      // The nested value is the second item of a list but the only entry of a map, matching how
      // the loop above built them.
      at = at->isList() ? &at->list()[1] : &at->map().front().value;
      ++depth;
    }
    if (depth != 200'000 || at->text() != "leaf") std::abort();
  });
}

// Equality differs from that of plain doubles: NaN equals NaN, and 0.0 differs from -0.0. Entry
// order is ignored in maps but counts in lists, and equal maps must hash alike whatever their
// order. An integer never equals a float here, while the notation of an integer does not matter.
TEST(YamlValueTest, EqualityAndHashFollowContent) {
  const auto load = [](std::string_view text) { return YamlLoader::loadDocument(bytesOf(text)); };
  EXPECT_EQ(load("{a: 1, b: .nan}"), load("{b: .nan, a: 1}"));
  EXPECT_EQ(load("{a: 1, b: .nan}").hashCode(), load("{b: .nan, a: 1}").hashCode());
  EXPECT_NE(load("[1]"), load("[1.0]"));
  EXPECT_NE(load("[0.0]"), load("[-0.0]"));
  EXPECT_NE(load("[a, b]"), load("[b, a]"));
  EXPECT_EQ(load("[0x10]"), load("[16]"));
}

}  // namespace
}  // namespace vaxo::core::io::yaml
