// The binding of one element: attributes, children of the four kinds,
// strictness, post-construction actions, extend, and the writing order.

#include "core/io/xml/util/x_schema.hpp"

#include "core/io/xml/util/xml_adapters.hpp"
#include "util/errors.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vaxo::core::io::xml::util {
namespace {

// Binds small structs to XML elements through XSchema, then reads documents into them and writes
// them back. A schema pairs each name with a getter, a setter and an adapter or child schema, and
// the root schema points to those of its children. Reading goes from text through XmlPullReader
// into a fresh object by way of the setters, with the post-construction actions last; writing goes
// through the getters to a stream. Most tests share the static schemas below, while those on
// strictness, required attributes, inheritance and null schemas build their own.
struct Child {
  std::optional<std::int32_t> b;
};

// The virtual destructor lets a unique_ptr to Shape delete a Circle or Square correctly, and makes
// the type polymorphic, which the dynamic_casts in the tests need.
struct Shape {
  virtual ~Shape() = default;
  std::string name;
};
struct Circle : Shape {
  double radius = 0;
};
struct Square : Shape {
  std::int32_t side = 0;
};
// Has no schema on purpose: it is a Circle by inheritance, so it shows whether writing settles for
// the schema of a base class.
struct Ring : Circle {};

// Holds one target for each kind of binding. The optionals tell an absent attribute or child from
// an empty one, while log and childSetterCalls are not bound to XML and record what the schema
// called.
struct Root {
  std::optional<std::int32_t> a;
  std::optional<std::string> label;
  std::optional<Child> child;
  std::optional<std::vector<double>> value;
  std::vector<Child> items;
  std::vector<std::unique_ptr<Shape>> shapes;
  std::vector<std::string> log;
  int childSetterCalls = 0;
};

const XSchema<Child>& childSchema() {
  // Built on the first call and kept until the program ends. Parent schemas are given its address,
  // so it must outlive them and stay in place.
  static const XSchema<Child> schema = [] {
    XSchema<Child> s("child");
    s.addAttribute<std::int32_t>(
        "b", [](const Child& c) { return c.b; }, [](Child& c, std::optional<std::int32_t> v) { c.b = v; },
        XmlAdapters::INTEGER);
    return s;
  }();
  return schema;
}

const XSchema<Circle>& circleSchema() {
  static const XSchema<Circle> schema = [] {
    XSchema<Circle> s("circle");
    s.addAttribute<std::string>(
        "name", [](const Circle& c) { return std::optional(c.name); },
        [](Circle& c, std::optional<std::string> v) { c.name = v.value_or(""); }, XmlAdapters::STRING);
    // A single number is bound through the list adapter: the getter wraps it in a vector of one,
    // and the setter keeps the first item or falls back to 0 for an absent or empty list.
    s.addAttribute<std::vector<double>>(
        "radius", [](const Circle& c) { return std::optional(std::vector<double>{c.radius}); },
        [](Circle& c, std::optional<std::vector<double>> v) { c.radius = v && !v->empty() ? v->front() : 0; },
        XmlAdapters::NUMBER_VECTOR);
    return s;
  }();
  return schema;
}

const XSchema<Square>& squareSchema() {
  static const XSchema<Square> schema = [] {
    XSchema<Square> s("square");
    s.addAttribute<std::int32_t>(
        "side", [](const Square& q) { return std::optional(q.side); },
        [](Square& q, std::optional<std::int32_t> v) { q.side = v.value_or(0); }, XmlAdapters::INTEGER);
    return s;
  }();
  return schema;
}

const XSchema<Root>& rootSchema() {
  static const XSchema<Root> schema = [] {
    XSchema<Root> s("root");
    s.addAttribute<std::int32_t>(
        "a", [](const Root& r) { return r.a; }, [](Root& r, std::optional<std::int32_t> v) { r.a = v; },
        XmlAdapters::INTEGER);
    s.addAttribute<std::string>(
        "label", [](const Root& r) { return r.label; }, [](Root& r, std::optional<std::string> v) { r.label = v; },
        XmlAdapters::STRING);
    // The getter gives a pointer, null when there is no child, and the setter takes a finished
    // Child by value. Counting the calls shows how a repeated element is handled, which the final
    // value alone would not.
    s.addElement<Child>(
        "child", [](const Root& r) { return r.child ? &*r.child : nullptr; },
        [](Root& r, Child c) {
          r.child = c;
          ++r.childSetterCalls;
        },
        &childSchema());
    s.addElement<std::vector<double>>(
        "value", [](const Root& r) { return r.value; },
        [](Root& r, std::optional<std::vector<double>> v) { r.value = v; }, XmlAdapters::NUMBER_VECTOR);
    // The getter hands out the vector itself, not a copy, so that items read from the file land in
    // the object.
    s.addElementList<Child>("item", [](Root& r) { return &r.items; }, &childSchema());
    // When reading, the element name picks the schema; when writing, the type of the object does.
    // All the shapes share one vector, so circles and squares keep their order among each other.
    s.addPolymorphicList<Shape>([](Root& r) { return &r.shapes; }, {&circleSchema(), &squareSchema()});
    s.addPostConstructionAction([](Root& r) { r.log.push_back("done"); });
    return s;
  }();
  return schema;
}

Root read(std::string_view text) {
  XmlPullReader reader(text);
  return XSchemaBase::readXml(rootSchema(), reader);
}

std::string write(const Root& root) {
  std::ostringstream out;
  XSchemaBase::writeXml(rootSchema(), root, out);
  return out.str();
}

// Turns a failed read into its message so that cases can sit in a table. A document that is
// wrongly accepted yields "no error", which matches none of the expected messages. Exceptions of
// other types pass through and fail the test.
std::string errorOf(std::string_view text) {
  try {
    read(text);
  } catch (const XmlStreamError& error) {
    return error.what();
  }
  return "no error";
}

TEST(XSchemaTest, BindsAttributesAndChildrenIgnoringLetterCase) {
  // Names differ in case from the schema throughout, and the items are interleaved with the
  // shapes. Each list collects its own elements, so the circle and square between the two items do
  // not disturb them.
  const Root root = read(R"(<ROOT A="1" Label=" x "><Child b="2"/><VALUE>0.5  2</VALUE>
    <item b="3"/><circle name="c" radius="1.5"/><SQUARE side="4"/><item b="5"/></ROOT>)");
  EXPECT_EQ(root.a, 1);
  // The blanks around the value survive: a string attribute is not trimmed.
  EXPECT_EQ(root.label, " x ");
  ASSERT_TRUE(root.child);
  EXPECT_EQ(root.child->b, 2);
  EXPECT_EQ(root.value, (std::vector<double>{0.5, 2}));
  ASSERT_EQ(root.items.size(), 2u);
  EXPECT_EQ(root.items[1].b, 5);
  ASSERT_EQ(root.shapes.size(), 2u);
  // A cast to a reference throws when the object is of another type, so this also checks that the
  // element name chose the right class.
  EXPECT_EQ(dynamic_cast<const Circle&>(*root.shapes[0]).radius, 1.5);
  EXPECT_EQ(dynamic_cast<const Square&>(*root.shapes[1]).side, 4);
  EXPECT_EQ(root.log, std::vector<std::string>{"done"});
}

TEST(XSchemaTest, WritesInDeclarationOrderWithTheFilesLayout) {
  // The children come in a different order from the schema's, so output that merely echoed the
  // input would fail.
  const Root root = read(R"(<root><item b="3"/><value>3</value><child b="2"/><square side="4"/></root>)");
  // The order is that of the add calls in rootSchema: child, value, item, then shapes. Absent
  // attributes leave no trace, the double 3 is written without a point, and no line break follows
  // the root's end tag.
  EXPECT_EQ(write(root),
            "<?xml version='1.0' encoding='UTF-8'?>\n"
            "<root>\n"
            "  <child b=\"2\"/>\n"
            "  <value>3</value>\n"
            "  <item b=\"3\"/>\n"
            "  <square side=\"4\"/>\n"
            "</root>");
}

TEST(XSchemaTest, ARepeatedChildCallsTheSetterEachTime) {
  const Root root = read(R"(<root><child b="1"/><child b="2"/></root>)");
  // A second child is neither refused nor ignored: both reach the setter, and the last one, b = 2,
  // remains.
  EXPECT_EQ(root.childSetterCalls, 2);
  EXPECT_EQ(root.child->b, 2);
}

TEST(XSchemaTest, RefusesWhatAStrictSchemaDoesNotDeclare) {
  struct Case {
    const char* document;
    const char* message;
  };
  // Positions are those of the element's start, even for a bad attribute, and count from 1:
  // <other/> after a line break and two spaces is at [2,3], and what follows the seven characters
  // of <root/> is at [1,8]. After a complete root, a further element is checked by name first, so
  // only a second <root> is called a duplicate. With no element at all there is no position to
  // report.
  const Case cases[] = {
      {"<root a=\"1\" z=\"2\"/>", "ParseError at [row,col]:[1,1]\nMessage: Unknown attribute for <root>: \"z\""},
      {"<root>\n  <other/></root>",
       "ParseError at [row,col]:[2,3]\nMessage: Encountered unknown nested element inside <root>: <other>"},
      {"<root a=\"x\"/>",
       "ParseError at [row,col]:[1,1]\nMessage: Failed to parse attribute \"a\"=\"x\": For input string: \"x\""},
      {"<other/>", "ParseError at [row,col]:[1,1]\nMessage: Expected root element <root> but found <other>"},
      {"<!-- only -->", "No root element found"},
      {"", "No root element found"},
      {"<root/>\n<root/>", "ParseError at [row,col]:[2,1]\nMessage: Duplicate root element found"},
      {"<root/><other a='1'/>", "ParseError at [row,col]:[1,8]\nMessage: Expected root element <root> but found <other>"},
      {"<root/>text", "ParseError at [row,col]:[1,8]\nMessage: junk after document element"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.document), c.message) << c.document;
}

TEST(XSchemaTest, ALenientSchemaSkipsUnknownSubtrees) {
  struct Bag {
    std::vector<Child> items;
  };
  XSchema<Bag> bag("bag", Strictness::Lenient);
  bag.addElementList<Child>("item", [](Bag& b) { return &b.items; }, &childSchema());
  // The item inside <skip> has a name the schema knows, but it must go with its unknown parent:
  // only the outer item, b = 1, may be collected. The undeclared attribute x is passed over too.
  XmlPullReader reader(R"(<bag x="1"><skip><item b="9"/></skip><item b="1"/></bag>)");
  const Bag result = XSchemaBase::readXml(bag, reader);
  ASSERT_EQ(result.items.size(), 1u);
  EXPECT_EQ(result.items[0].b, 1);
}

TEST(XSchemaTest, RequiredAttributesAreTestedOnTheObject) {
  // The factory sets b to 7 before any attribute is read. The requirement is tested through the
  // getter on the finished object, so <child/> passes although the file never mentions b.
  XSchema<Child> preset("child", [] { return Child{7}; });
  preset.addRequiredAttribute<std::int32_t>(
      "b", [](const Child& c) { return c.b; }, [](Child& c, std::optional<std::int32_t> v) { c.b = v; },
      XmlAdapters::INTEGER);
  XmlPullReader ok("<child/>");
  EXPECT_EQ(XSchemaBase::readXml(preset, ok).b, 7);

  XSchema<Child> bare("child");
  bare.addRequiredAttribute<std::int32_t>(
      "b", [](const Child& c) { return c.b; }, [](Child& c, std::optional<std::int32_t> v) { c.b = v; },
      XmlAdapters::INTEGER);
  // The line break and blank put the element at [2,2], which shows that a missing attribute is
  // reported at its element.
  XmlPullReader missing("\n <child/>");
  try {
    XSchemaBase::readXml(bare, missing);
    FAIL();
  } catch (const XmlStreamError& error) {
    EXPECT_STREQ(error.what(), "ParseError at [row,col]:[2,2]\nMessage: <child> missing required attribute: \"b\"");
  }
  std::ostringstream out;
  try {
    // Writing applies the same requirement, so an object that could not be read back is refused.
    // There is no input here, hence no position in the message.
    XSchemaBase::writeXml(bare, Child{}, out);
    FAIL();
  } catch (const XmlStreamError& error) {
    EXPECT_STREQ(error.what(), "<child> missing required attribute: \"b\"");
  }
}

TEST(XSchemaTest, ExtendInheritsBindingsAndActionsFirst) {
  struct Base {
    std::optional<std::string> name;
    std::vector<std::string> log;
  };
  struct Derived : Base {
    std::optional<std::int32_t> size;
  };
  XSchema<Base> base("base");
  base.addAttribute<std::string>(
      "name", [](const Base& b) { return b.name; }, [](Base& b, std::optional<std::string> v) { b.name = v; },
      XmlAdapters::STRING);
  base.addPostConstructionAction([](Base& b) { b.log.push_back("base"); });
  // Extending comes after the base has its attribute and action, and before the derived type adds
  // its own. The bindings of Base work on a Derived because it inherits from it.
  XSchema<Derived> derived = base.extend<Derived>("derived");
  derived.addAttribute<std::int32_t>(
      "size", [](const Derived& d) { return d.size; }, [](Derived& d, std::optional<std::int32_t> v) { d.size = v; },
      XmlAdapters::INTEGER);
  derived.addPostConstructionAction([](Derived& d) { d.log.push_back("derived"); });
  // The attributes are given in reverse, so the name-before-size order in the output below can
  // only come from the schema, inherited bindings first.
  XmlPullReader reader(R"(<derived size="3" name="n"/>)");
  const Derived d = XSchemaBase::readXml(derived, reader);
  EXPECT_EQ(d.name, "n");
  EXPECT_EQ(d.size, 3);
  // The base action runs before the derived one, so a derived action may rely on what the base has
  // completed.
  EXPECT_EQ(d.log, (std::vector<std::string>{"base", "derived"}));
  std::ostringstream out;
  XSchemaBase::writeXml(derived, d, out);
  EXPECT_EQ(out.str(), "<?xml version='1.0' encoding='UTF-8'?>\n<derived name=\"n\" size=\"3\"/>");
}

TEST(XSchemaTest, APolymorphicItemOfAnUnknownTypeFailsTheWrite) {
  Root root;
  // Built by hand, since no element name in the root schema creates a Ring.
  root.shapes.push_back(std::make_unique<Ring>());
  std::ostringstream out;
  try {
    XSchemaBase::writeXml(rootSchema(), root, out);
    FAIL();
  } catch (const XmlStreamError& error) {
    EXPECT_NE(std::string(error.what()).find("Failed to find schema for element: "), std::string::npos);
    // Only the fixed opening and the word Ring are required, which leaves the exact spelling of
    // the type's name open.
    EXPECT_NE(std::string(error.what()).find("Ring"), std::string::npos);
  }
}

TEST(XSchemaTest, AMissingChildSchemaIsAnInitialisationError) {
  XSchema<Root> s("root");
  // A typed null pointer makes the same call as a real schema would, where a bare nullptr would
  // not carry the child type.
  const XSchema<Child>* none = nullptr;
  EXPECT_THROW(s.addElementList<Child>("item", [](Root& r) { return &r.items; }, none), vaxo::util::NullArgumentError);
  const XSchema<Circle>* noCircle = nullptr;
  // A null among several schemas is reported as an illegal argument, while a lone null has its own
  // error type. Both are thrown by the add call itself, before any document is read.
  EXPECT_THROW(s.addPolymorphicList<Shape>([](Root& r) { return &r.shapes; }, {&squareSchema(), noCircle}),
               vaxo::util::IllegalArgumentError);
}

}  // namespace
}  // namespace vaxo::core::io::xml::util
