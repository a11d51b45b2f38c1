// Whole documents: the root element, the layout of written files (checked
// byte for byte and by xmllint), escaping that reads back, and files that
// are replaced whole or not at all.

#include "core/io/xml/util/x_schema.hpp"

#include "core/io/xml/util/xml_adapters.hpp"
#include "subprocess.hpp"
#include "temp_directory.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vaxo::core::io::xml::util {
namespace {

// An absent b leaves the attribute out of the written element.
struct Child {
  std::optional<std::string> b;
};
// Covers the three ways a schema holds a value: a is an attribute, child a nested element with its
// own schema, value an element with text. An empty optional writes nothing, while an empty string
// still writes its element.
struct Root {
  std::optional<std::string> a;
  std::optional<Child> child;
  std::optional<std::string> value;
  // Not part of the document: it makes the getter of value throw, so that a write fails partway.
  bool failOnWrite = false;
};

// Built on the first call and kept for the whole run, which matters because rootSchema stores this
// object's address.
const XSchema<Child>& childSchema() {
  static const XSchema<Child> schema = [] {
    XSchema<Child> s("child");
    s.addAttribute<std::string>(
        "b", [](const Child& c) { return c.b; }, [](Child& c, std::optional<std::string> v) { c.b = v; },
        XmlAdapters::STRING);
    return s;
  }();
  return schema;
}

const XSchema<Root>& rootSchema() {
  static const XSchema<Root> schema = [] {
    XSchema<Root> s("root");
    s.addAttribute<std::string>(
        "a", [](const Root& r) { return r.a; }, [](Root& r, std::optional<std::string> v) { r.a = v; },
        XmlAdapters::STRING);
    // The getter returns a pointer into the Root being written, or null when there is no child, so
    // no copy is made; the pointer is good only while that Root lives.
    s.addElement<Child>(
        "child", [](const Root& r) { return r.child ? &*r.child : nullptr; }, [](Root& r, Child c) { r.child = c; },
        &childSchema());
    s.addElement<std::string>(
        "value",
        [](const Root& r) {
          if (r.failOnWrite) throw std::runtime_error("getter failed");
          return r.value;
        },
        [](Root& r, std::optional<std::string> v) { r.value = v; }, XmlAdapters::STRING);
    return s;
  }();
  return schema;
}

// There is no line break after the last tag, and the tests compare every byte, so adding one to
// the writer fails them.
constexpr std::string_view kLayoutExample =
    "<?xml version='1.0' encoding='UTF-8'?>\n"
    "<root a=\"1\">\n"
    "  <child b=\"2\"/>\n"
    "  <value>3</value>\n"
    "</root>";

std::string write(const Root& root) {
  std::ostringstream out;
  XSchemaBase::writeXml(rootSchema(), root, out);
  return out.str();
}

// Root owns its strings, so the result may outlive the text, as it does where a temporary is
// passed in below.
Root read(std::string_view text) {
  XmlPullReader reader(text);
  return XSchemaBase::readXml(rootSchema(), reader);
}

TEST(XmlDocumentTest, WritesTheLayoutExampleByteForByteAndXmllintAcceptsIt) {
  const Root root{"1", Child{"2"}, "3", false};
  EXPECT_EQ(write(root), kLayoutExample);

  testing::TempDirectory folder;
  const auto path = folder.file("root.xml");
  // The overload for a path must give the same bytes as the one for a stream.
  XSchemaBase::writeXml(rootSchema(), root, path);
  EXPECT_EQ(testing::readText(path), kLayoutExample);
  const testing::ProcessResult lint = testing::runProcess({"/usr/bin/xmllint", "--noout", path.string()});
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
}

TEST(XmlDocumentTest, EmptyElementsAndEmptyTextTakeTheirForms) {
  EXPECT_EQ(write(Root{}), "<?xml version='1.0' encoding='UTF-8'?>\n<root/>");
  // An empty string gives an opening and a closing tag, while a child without content closes
  // itself.
  EXPECT_EQ(write(Root{std::nullopt, Child{}, "", false}),
            "<?xml version='1.0' encoding='UTF-8'?>\n<root>\n  <child/>\n  <value></value>\n</root>");
}

TEST(XmlDocumentTest, TheRootIsFoundAmongCommentsAndInstructionsIgnoringCase) {
  const Root root = read("<?xml version='1.0'?>\n<!-- a --><?pi x?>\n<ROOT A='x'><VALUE>v</VALUE></ROOT><!-- b -->");
  EXPECT_EQ(root.a, "x");
  EXPECT_EQ(root.value, "v");
  try {
    read("<!-- a -->\n\n  <other/>");
    FAIL();
  } catch (const XmlStreamError& error) {
    EXPECT_STREQ(error.what(), "ParseError at [row,col]:[3,3]\nMessage: Expected root element <root> but found <other>");
  }
}

TEST(XmlDocumentTest, EscapedTextsReadBackAsTheyWere) {
  // A parser turns a raw tab or line break in an attribute into a blank, and a raw CR in text into
  // LF, so these return only if the writer escapes them. "]]>" may not stand raw in text either.
  const std::string hostile = "a\"b'c<d>&e\tf\ng\rh ]]> \xC3\xA9";
  const Root root{hostile, Child{hostile}, hostile, false};
  const std::string text = write(root);
  const Root back = read(text);
  EXPECT_EQ(back.a, hostile);
  EXPECT_EQ(back.child->b, hostile);
  EXPECT_EQ(back.value, hostile);

  // XML 1.0 has no way to write this character, not even as a reference, so the writer must refuse
  // it.
  std::ostringstream out;
  EXPECT_THROW(XSchemaBase::writeXml(rootSchema(), Root{std::string("\x01"), std::nullopt, std::nullopt}, out), XmlStreamError);
}

TEST(XmlDocumentTest, StreamsStayOpenForTheirCaller) {
  std::istringstream in(std::string(kLayoutExample) + "<!-- after -->");
  EXPECT_EQ(XSchemaBase::readXml(rootSchema(), in).value, "3");
  std::ostringstream out;
  XSchemaBase::writeXml(rootSchema(), Root{}, out);
  out << "!";
  EXPECT_TRUE(out.good());
  EXPECT_EQ(out.str().back(), '!');
}

TEST(XmlDocumentTest, AFailedWriteKeepsTheOldFileAndLeavesNoOther) {
  testing::TempDirectory folder;
  const auto path = folder.file("root.xml");
  // The old content must exist first, since the failing write goes to the same path.
  XSchemaBase::writeXml(rootSchema(), Root{"old", std::nullopt, std::nullopt}, path);
  Root failing{"new", std::nullopt, std::nullopt};
  failing.failOnWrite = true;
  EXPECT_THROW(XSchemaBase::writeXml(rootSchema(), failing, path), std::runtime_error);
  EXPECT_EQ(read(testing::readText(path)).a, "old");
  // A single entry in the folder shows that the failed write left no partial file beside the old
  // one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 1);

  // Writing does not create missing parent folders.
  EXPECT_THROW(XSchemaBase::writeXml(rootSchema(), Root{}, folder.file("missing") / "x" / "root.xml"), std::exception);
  EXPECT_THROW(XSchemaBase::readXml(rootSchema(), folder.file("absent.xml")), vaxo::util::IoError);
}

}  // namespace
}  // namespace vaxo::core::io::xml::util
