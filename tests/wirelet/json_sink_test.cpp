/*
 * Checks the JSON text of messages and single values against literal strings, and has Python's
 * json module read some of it back. Messages are filled through their setters, written to a fresh
 * sink by compact() or to a pretty one by toString(), and compared character by character, so key
 * order and white space count too. The Python runs add a second reader that accepts only
 * well-formed JSON and shows what the escapes decode to.
 */
#include "wirelet/json_sink.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "subprocess.hpp"
#include "test_message.hpp"
#include "util/errors.hpp"

namespace vaxo::wirelet::test {
namespace {

std::string compact(const ProtoMessage& m) {
  JsonSink sink = JsonSink::newInstance();
  sink.writeMessageSilent(m);
  return sink.toString();
}

// Python's json module reads text; returns its re-dump with sorted keys, or the error.
std::string pythonJson(const std::string& text) {
  // The text travels as one argument of its own, so its quotes and backslashes need no shell
  // escaping. Sorted keys and ASCII-only output give one spelling for equal documents, whatever
  // their layout.
  const auto result = vaxo::testing::runProcess(
      {"/usr/bin/python3", "-c",
       "import json, sys\nprint(json.dumps(json.loads(sys.argv[1]), sort_keys=True, ensure_ascii=True))", text});
  // The error is returned as text, so a failed parse shows up in the caller's comparison together
  // with Python's message.
  return result.exitCode == 0 ? result.out : "python failed: " + result.err;
}

TEST(JsonSinkTest, CompactAndPrettyLayouts) {
  TestMessage m;
  m.setI32(7);
  m.getMutableNested().setValue(1);
  // longs and children are touched before ints, yet ints comes first in the expected text: the
  // order of the setter calls does not decide the order of the output.
  m.getMutableLongs();  // present, no element
  Nested& child = m.getMutableChildren().next();
  child.setValue(1).setLabel("a");
  m.getMutableInts().add(1);
  m.getMutableInts().add(2);
  m.getMutableInts().add(3);
  EXPECT_EQ(compact(m),
            R"({"i32":7,"nested":{"value":1},"ints":[1,2,3],"longs":[],"children":[{"value":1,"label":"a"}]})");
  // Pretty layout keeps numeric arrays on one line, while an array of messages opens as "[{" and
  // indents only the members inside the braces.
  EXPECT_EQ(m.toString(),
            "{\n"
            "  \"i32\": 7,\n"
            "  \"nested\": {\n"
            "    \"value\": 1\n"
            "  },\n"
            "  \"ints\": [1, 2, 3],\n"
            "  \"longs\": [],\n"
            "  \"children\": [{\n"
            "    \"value\": 1,\n"
            "    \"label\": \"a\"\n"
            "  }]\n"
            "}");
  m.getMutableChildren().next().setValue(2);
  EXPECT_NE(m.toString().find("  }, {\n    \"value\": 2\n  }]"), std::string::npos);

  // An empty message has no line for members, but the pretty form still breaks the line between
  // its braces.
  EXPECT_EQ(compact(TestMessage()), "{}");
  EXPECT_EQ(TestMessage().toString(), "{\n}");
  TestMessage withEmpty;
  withEmpty.getMutableNested();
  EXPECT_EQ(withEmpty.toString(), "{\n  \"nested\": {\n  }\n}");
}

TEST(JsonSinkTest, ValuesOfEveryKind) {
  TestMessage m;
  m.setU32(0xFFFFFFFFu).setF32(0xFFFFFFFFu).setU64(~std::uint64_t{0});
  m.setI64(std::numeric_limits<std::int64_t>::min()).setS64(-2).setFlag(false);
  m.setFlt(1.5f).setDbl(std::numeric_limits<double>::quiet_NaN());
  m.setColor(7);
  // Number 0 has a name and is written as "RED"; 9 has none and falls back to the bare number, as
  // 7 does in the single color field above.
  m.getMutableColors().addValue(0).addValue(9);
  const unsigned char blob[] = {0x66, 0x6F};
  m.setBlob(std::as_bytes(std::span(blob)));
  m.getMutableBlobs().add({});
  // The element is added as -1 but must be written unsigned: all 32 bits set give 4294967295, and
  // the 64-bit list below gives 18446744073709551615.
  m.getMutableFixeds().add(-1);
  m.getMutableUlongs().add(-1);
  EXPECT_EQ(compact(m),
            R"({"u32":4294967295,"i64":-9223372036854775808,"u64":18446744073709551615,"s64":-2,)"
            R"("f32":4294967295,"flt":1.5,"dbl":"NaN","flag":false,"color":7,"blob":"Zm8=",)"
            R"("fixeds":[4294967295],"ulongs":[18446744073709551615],"colors":["RED",9],"blobs":[""]})");
  EXPECT_EQ(pythonJson(compact(m)).substr(0, 10), "{\"blob\": \"");
}

TEST(JsonSinkTest, StringsAreEscapedAndAlwaysWellFormed) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"~", R"("\u007e")"},
      {"\x7F", R"("\u007f")"},
      {std::string(1, '\0'), R"("\u0000")"},
      {"\x1B", R"("\u001b")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      // Malformed bytes from the wire: one U+FFFD per maximal malformed subpart.
      {"x\xFFy", "\"x\xEF\xBF\xBDy\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\""},
      {"\xED\xA0\x80\n", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\\n\""},
  };
  for (const Case& c : cases) {
    // The raw bytes go straight into the string's storage, as if read from a message. The same
    // input is then written as a string_view, and both paths must give the same text.
    Utf8String fromWire;
    auto store = fromWire.setSize(static_cast<std::int32_t>(c.in.size()));
    std::copy(c.in.begin(), c.in.end(), reinterpret_cast<char*>(store.data()));
    JsonSink sink = JsonSink::newInstance();
    sink.writeString(fromWire);
    // A value written outside any message keeps the separator that follows it, hence the added
    // comma.
    EXPECT_EQ(sink.toString(), c.out + ",");
    JsonSink fromText = JsonSink::newInstance();
    fromText.writeString(std::string_view(c.in));
    EXPECT_EQ(fromText.toString(), c.out + ",");
  }
  TestMessage m;
  // 0xC0 0xAF is an overlong form, so each byte becomes its own U+FFFD. Python prints the emoji as
  // a surrogate pair because its dump is ASCII only.
  m.setName("bad \xC0\xAF and \"quoted\" \xF0\x9F\x98\x80");
  m.getMutableNames().add("\x01\x7E").add("\xFF");
  const std::string python = pythonJson(compact(m));
  EXPECT_EQ(python,
            "{\"name\": \"bad \\ufffd\\ufffd and \\\"quoted\\\" \\ud83d\\ude00\", \"names\": [\"\\u0001~\", "
            "\"\\ufffd\"]}\n");
}

TEST(JsonSinkTest, ReuseAfterClearAndTopLevelValues) {
  JsonSink sink = JsonSink::newInstance();
  TestMessage one;
  one.setI32(1);
  TestMessage two;
  two.setLateField(2);
  sink.writeMessage(one);
  // Without this call the first message's text would still be in the sink when the second is
  // written.
  sink.clear();
  sink.writeMessage(two);
  EXPECT_EQ(sink.toString(), R"({"lateField":2})");
  JsonSink value = JsonSink::newInstance();
  value.writeNumber(std::int32_t{5});
  EXPECT_EQ(value.toString(), "5,");

  TestMessage full;
  full.setName("n").setDbl(0.25).getMutableChildren().next().setValue(3);
  JsonSink pretty = JsonSink::newPrettyInstance();
  pretty.writeMessageSilent(full);
  EXPECT_EQ(pythonJson(pretty.toString()), pythonJson(compact(full)));
  EXPECT_THROW(JsonSink::newInstance().writeMessageSilent(Deep()), vaxo::util::IllegalStateError);
}

}  // namespace
}  // namespace vaxo::wirelet::test
