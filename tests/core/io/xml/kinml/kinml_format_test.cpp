/*
 * Exercises the kinml robot schema in both directions: documents are read into a K::Robot, checked
 * field by field or as a whole, written out and read again. Small helpers hide the stream handling
 * and turn a failed read into its message, which lets refusals be listed as a table of documents
 * and error endings. Other tests build models in code instead, to reach states a document cannot
 * give, such as an unset required value or a chain nested beyond the depth cap. The tests share
 * only constant tables and text, so they can run in any order.
 */
#include "core/io/xml/kinml/kinml_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace vaxo::core::io::xml::kinml {
namespace {

using K = KinmlFormat;
using util::XSchemaBase;
using util::XmlStreamError;

// A failed read leaves as an exception; tests that expect one go through readFailure or an
// EXPECT_THROW instead.
K::Robot read(const std::string& text) {
  std::istringstream in(text);
  return XSchemaBase::readXml(K::SCHEMA(), in);
}

std::string write(const K::Robot& robot) {
  std::ostringstream out;
  XSchemaBase::writeXml(K::SCHEMA(), robot, out);
  return out.str();
}

// The message of the failure reading the text, or "" when it reads.
std::string readFailure(const std::string& text) {
  // Success and a failure with an empty message look the same here, so a caller that expects a
  // refusal must first check that the result is not empty.
  try {
    read(text);
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Well-formed per xmllint, the independent peer.
void expectXmllintAccepts(const std::filesystem::path& file) {
  // The tool is run by absolute path, so it must be installed there for the test to pass. With
  // --noout it does not echo the document, and its complaints from stderr go into the failure
  // text.
  const auto result = testing::runProcess({"/usr/bin/xmllint", "--noout", file.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

// Every kind, every attribute, outputs nesting a body with outputs of its own.
constexpr const char* kFullDocument = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<robot version="2.1" description="all kinds" rot="Rz(pi/2)" trans=" 1  2 3 ">
  <actuator tag="a1" mass="0.5" com_rot="1 0 0 0 1 0 0 0 1" com_trans="0 0 0.01" mass_offset="0.1"
            com_trans_offset="0.001 0 0" ixx="1/12" iyy="2" izz="3" ixy="-0.0" ixz="NaN" iyz="inf" type="K4-1" reversed="TRUE"/>
  <bracket type="M7HeavyLeftOutside"/>
  <link type="W27" extension="0.25" twist="pi" input="RightAngle" input_reversed="true"/>
  <end-effector type="M7Parallel" output_rot="0 -1 0 1 0 0 0 0 1" output_trans="0 0 0.1"/>
  <joint tag="j" axis="-rz" gear_ratio="100"/>
  <include tag="more" path="other.kinml"/>
  <rigid-body tag="b" mass="1.5" com_rot="1 0 0 0 1 0 0 0 1" com_trans="0 0 1" output_rot="1 0 0 0 1 0 0 0 1"
              output_trans="1 2 3" mesh_path="meshes/base &amp; arm.obj" mesh_rot="1 0 0 0 1 0 0 0 1" mesh_trans="0 0 0">
    <output rot="1 0 0 0 1 0 0 0 1" trans="0 0 1">
      <joint axis="ty"/>
      <rigid-body mass="0">
        <output>
          <joint axis="rx"/>
        </output>
        <output/>
      </rigid-body>
    </output>
    <output/>
  </rigid-body>
</robot>
)xml";

TEST(KinmlFormatTest, ReadWriteReadGivesEqualModelsForAllKinds) {
  const K::Robot first = read(kFullDocument);
  // Counts direct children only: actuator, bracket, link, end-effector, joint, include and
  // rigid-body. The joints and the body nested in outputs belong to their own lists.
  ASSERT_EQ(first.getElements().size(), 7u);
  testing::TempDirectory dir;
  const auto file = dir.file("robot.kinml");
  // Writing to a file rather than a string lets xmllint and the second read look at the same
  // bytes.
  XSchemaBase::writeXml(K::SCHEMA(), first, file);
  expectXmllintAccepts(file);
  const K::Robot second = XSchemaBase::readXml(K::SCHEMA(), file);
  // The document holds ixz="NaN", so this passes only because model equality treats NaN as equal
  // to itself; a plain comparison of doubles would make any such model differ from its own copy.
  EXPECT_TRUE(first == second) << first.toString() << "\n" << second.toString();
  EXPECT_EQ(first.hashCode(), second.hashCode());
  EXPECT_EQ(first.toString(), second.toString());
  // The written form is a fixed point.
  EXPECT_EQ(write(second), testing::readText(file));
}

TEST(KinmlFormatTest, ReadsEveryValueAsWritten) {
  const K::Robot robot = read(kFullDocument);
  EXPECT_EQ(robot.getVersion(), "2.1");
  // Formulas are kept as their values.
  ASSERT_TRUE(robot.getRot());
  // Rz(pi/2) becomes a 3x3 matrix stored row by row: cos, -sin, 0, then sin, cos, 0, then 0, 0, 1.
  // With a sine of 1, index 1 is -1 and index 3 is 1. The cosine entries are not compared, since
  // pi/2 in a double need not give an exact zero.
  EXPECT_EQ(robot.getRot()->size(), 9u);
  EXPECT_EQ((*robot.getRot())[1], -1.0);
  EXPECT_EQ((*robot.getRot())[3], 1.0);
  ASSERT_TRUE(robot.getTrans());
  // The attribute is " 1  2 3 ", so leading, trailing and doubled blanks do not count as extra
  // values.
  EXPECT_EQ(*robot.getTrans(), (std::vector<double>{1.0, 2.0, 3.0}));
  // Elements keep document order, so the index picks the kind. A cast of a reference throws
  // std::bad_cast on the wrong kind, which makes these casts checks as well.
  const auto& actuator = dynamic_cast<const K::ActuatorElement&>(*robot.getElements()[0]);
  EXPECT_EQ(actuator.getTag(), "a1");
  // Types are compared by address, so the reader has to hand out the same object that Type::of
  // returns. The document spells the label "K4-1", while the constant is K4_1.
  EXPECT_EQ(actuator.getType(), &K::ActuatorElement::Type::of(K::ActuatorElement::Type::K4_1));
  // The document says "TRUE": booleans are read without regard to case.
  EXPECT_TRUE(actuator.isReversed());
  // "NaN" in this spelling is a value that is present. The lower-case "nan" means unset, as
  // UnlabelledOptionalEnumsReadAsUnset shows for mass.
  EXPECT_TRUE(std::isnan(*actuator.getIxz()));
  // Since -0.0 == 0.0 holds, only the sign bit shows that "-0.0" kept its sign.
  EXPECT_TRUE(std::signbit(*actuator.getIxy()));
  EXPECT_EQ(*actuator.getIyz(), std::numeric_limits<double>::infinity());
  // Exact equality works because the formula "1/12" is expected to give the same double as the
  // division here.
  EXPECT_EQ(*actuator.getIxx(), 1.0 / 12.0);
  const auto& link = dynamic_cast<const K::LinkElement&>(*robot.getElements()[2]);
  // The connector default fills only what the document left out.
  EXPECT_EQ(link.getInput(), K::LinkElement::EndConnectorType::RightAngle);
  // The default depends on the link type: W27 gets Inline here, while the K4 link in the writing
  // test gets RightAngle.
  EXPECT_EQ(link.getOutput(), K::LinkElement::EndConnectorType::Inline);
  const auto& joint = dynamic_cast<const K::JointElement&>(*robot.getElements()[4]);
  EXPECT_EQ(joint.getAxis(), K::JointElement::Axis::neg_rz);
  const auto& body = dynamic_cast<const K::RigidBodyElement&>(*robot.getElements()[6]);
  EXPECT_EQ(body.getMeshPath(), "meshes/base & arm.obj");
  ASSERT_EQ(body.getOutputs().size(), 2u);
  // The first output holds a joint and a rigid body; what that inner body carries in its own
  // outputs is not counted.
  EXPECT_EQ(body.getOutputs()[0].getElements().size(), 2u);
  // An output without a rot attribute stays unset and is not filled with an identity matrix.
  EXPECT_FALSE(body.getOutputs()[1].getOutputRot());
}

TEST(KinmlFormatTest, BareRootReadsWithDefaultsAndWritesItsVersion) {
  // Element names match in any case, and an empty pair of tags reads like a self-closed one.
  for (const char* root : {"<robot/>", "<ROBOT/>", "<Robot></Robot>"}) {
    const K::Robot robot = read(root);
    EXPECT_EQ(robot.getVersion(), "1.0.0");
    EXPECT_FALSE(robot.getDescription());
    EXPECT_TRUE(robot.getElements().empty());
    const std::string text = write(robot);
    // The version is written even though the document had none, because the default was filled in
    // on reading. The unset description leaves no attribute.
    EXPECT_NE(text.find("<robot version=\"1.0.0\"/>"), std::string::npos) << text;
  }
}

TEST(KinmlFormatTest, WritesAttributesInBindingOrderAndNumbersInTheirShortForm) {
  // Attribute names match in any case, and their order differs on purpose from the written order
  // expected below: type comes first here but after tag and mass in the output.
  const K::Robot robot = read(
      R"(<robot><actuator TYPE="P4-9" tag="t" Mass="0.0001"/><link type="K4" extension="1e7" twist="-0"/>)"
      R"(<end-effector/><joint axis="rz"/></robot>)");
  const std::string text = write(robot);
  // 0.0001 comes out as 1.0E-4, and reversed is written with its default although the input left
  // it out.
  EXPECT_NE(text.find(R"(<actuator tag="t" mass="1.0E-4" type="P4-9" reversed="false"/>)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(<link type="K4" extension="1.0E7" twist="-0.0" input="RightAngle" output="RightAngle" )"
                      R"(input_reversed="false" output_reversed="false"/>)"),
            std::string::npos)
      << text;
  // A missing type reads as Custom and is written out, unlike an unknown label, which leaves the
  // type unset.
  EXPECT_NE(text.find(R"(<end-effector type="Custom"/>)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(<joint axis="rz"/>)"), std::string::npos) << text;
}

TEST(KinmlFormatTest, EveryAxisLabelReadsAndWritesBack) {
  // The order must follow the Axis enumerators, since the loop casts the index to the enum: index
  // 6, "-rx", has to be the seventh enumerator. A new or moved axis needs the same change here.
  const char* labels[] = {"rx", "ry", "rz", "tx", "ty", "tz", "-rx", "-ry", "-rz", "-tx", "-ty", "-tz"};
  for (int i = 0; i < 12; ++i) {
    const K::Robot robot = read(std::string("<robot><joint axis=\"") + labels[i] + "\"/></robot>");
    const auto& joint = dynamic_cast<const K::JointElement&>(*robot.getElements()[0]);
    EXPECT_EQ(joint.getAxis(), static_cast<K::JointElement::Axis>(i));
    EXPECT_NE(write(robot).find(std::string("axis=\"") + labels[i] + "\""), std::string::npos);
  }
}

TEST(KinmlFormatTest, UnlabelledOptionalEnumsReadAsUnset) {
  const K::Robot robot = read(R"(<robot><end-effector type="gripper"/><link type="M7" extension="1" twist="0" input="x"/>)"
                              R"(<actuator type="K4-1" mass="nan"/></robot>)");
  const auto& effector = dynamic_cast<const K::EndEffectorElement&>(*robot.getElements()[0]);
  EXPECT_FALSE(effector.getType());
  // An unset type must not be written at all; npos here means the attribute is absent.
  EXPECT_EQ(write(robot).find("<end-effector type"), std::string::npos);
  const auto& link = dynamic_cast<const K::LinkElement&>(*robot.getElements()[1]);
  // The unknown label "x" is not an error. It counts as left out, so the connector default
  // applies.
  EXPECT_EQ(link.getInput(), K::LinkElement::EndConnectorType::RightAngle);
  const auto& actuator = dynamic_cast<const K::ActuatorElement&>(*robot.getElements()[2]);
  EXPECT_FALSE(actuator.getMass());
}

// The message is compared as a suffix, which spares the rows the position at the front of the
// error text.
struct Refusal {
  const char* document;
  const char* message;  // the end of the error text
};

// Enum labels match exactly, unlike names: "RX", " rx" and "neg_rx" are no axis labels, so a
// required axis is reported as missing rather than as malformed. The last row has an empty
// message, which any text ends with, so it pins only that the read fails with a position.
constexpr Refusal kRefusals[] = {
    {"<robots/>", "Expected root element <robot> but found <robots>"},
    {R"(<robot tag="x"/>)", R"(Unknown attribute for <robot>: "tag")"},
    {"<robot><output/></robot>", "Encountered unknown nested element inside <robot>: <output>"},
    {R"(<robot trans="1 2"/>)", R"(Failed to parse attribute "trans"="1 2": Value is expected to contain 3 numbers separated by whitespace)"},
    {R"(<robot><joint/></robot>)", R"(<joint> missing required attribute: "axis")"},
    {R"(<robot><joint axis="RX"/></robot>)", R"(<joint> missing required attribute: "axis")"},
    {R"(<robot><joint axis=" rx"/></robot>)", R"(<joint> missing required attribute: "axis")"},
    {R"(<robot><joint axis="neg_rx"/></robot>)", R"(<joint> missing required attribute: "axis")"},
    {R"(<robot><joint axis="rx"><output/></joint></robot>)", "Encountered unknown nested element inside <joint>: <output>"},
    {R"(<robot><rigid-body/></robot>)", R"(<rigid-body> missing required attribute: "mass")"},
    {R"(<robot><rigid-body mass="1"><joint axis="rx"/></rigid-body></robot>)",
     "Encountered unknown nested element inside <rigid-body>: <joint>"},
    {R"(<robot><rigid-body mass="1"><output tag="o"/></rigid-body></robot>)", R"(Unknown attribute for <output>: "tag")"},
    {R"(<robot><actuator type="K4_1"/></robot>)", R"(<actuator> missing required attribute: "type")"},
    {R"(<robot><actuator type="k4-1"/></robot>)", R"(<actuator> missing required attribute: "type")"},
    {R"(<robot><link type="W27" twist="0"/></robot>)", R"(<link> missing required attribute: "extension")"},
    {R"(<robot><include/></robot>)", R"(<include> missing required attribute: "path")"},
    {R"(<robot><include path="p" mass="1"/></robot>)", R"(Unknown attribute for <include>: "mass")"},
    {R"(<robot><include path="p"><joint axis="rx"/></include></robot>)", "Encountered unknown nested element inside <include>: <joint>"},
    {R"(<robot><actuator type="K4-1" com_trans="1 2 3 4"/></robot>)", "Value is expected to contain 3 numbers separated by whitespace"},
    {R"(<robot><actuator type="K4-1" mass="two"/></robot>)",
     R"(Failed to parse attribute "mass"="two": Invalid floating point number: 'two'. Expected number or formula)"},
    {R"(<robot rot="Rz(1"/>)", R"(Failed to parse attribute "rot"="Rz(1": Invalid rotation matrix expression: 'Rz(1')"},
    {R"(<!DOCTYPE robot [<!ENTITY x SYSTEM "file:///etc/passwd">]><robot description="&x;"/>)", ""},
};

TEST(KinmlFormatTest, RefusesWhatTheSchemasDoNotDeclare) {
  for (const Refusal& r : kRefusals) {
    const std::string failure = readFailure(r.document);
    // Needed before the suffix check, because an accepted document yields "" and would satisfy a
    // row whose expected ending is empty.
    ASSERT_FALSE(failure.empty()) << r.document;
    const std::string expected = r.message;
    // The size test has to come first. With a failure shorter than the expected text the unsigned
    // subtraction would wrap to a huge position, and compare would throw std::out_of_range.
    EXPECT_TRUE(failure.size() >= expected.size() && failure.compare(failure.size() - expected.size(), expected.size(), expected) == 0)
        << r.document << "\n" << failure;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(failure.rfind("ParseError at [row,col]:[", 0), 0u) << failure;
  }
}

TEST(KinmlFormatTest, EqualityComparesOwnFieldsByCanonicalBits) {
  K::JointElement a;
  a.setAxis(K::JointElement::Axis::rx);
  K::JointElement b = a;
  b.setTag("other");
  // The tags differ, yet the elements are equal: the tag is not among the fields equals looks at.
  // Code that needs to tell tags apart must compare them itself.
  EXPECT_TRUE(a.equals(b));
  EXPECT_EQ(a.hashCode(), b.hashCode());
  // The two NaNs differ in sign and payload. They must still compare equal and hash alike, so NaN
  // is brought to one form before its bits are used.
  a.setGearRatio(std::nan("1"));
  b.setGearRatio(-std::nan("2"));
  EXPECT_TRUE(a.equals(b));
  EXPECT_EQ(a.hashCode(), b.hashCode());
  a.setGearRatio(0.0);
  b.setGearRatio(-0.0);
  // Zeros go by their bits, so 0.0 and -0.0 are different values here, although == on doubles
  // calls them equal.
  EXPECT_FALSE(a.equals(b));
  K::ActuatorElement c;
  c.setMass(1.0);
  K::ActuatorElement d;
  d.setMass(2.0);
  // Mass, like the tag, is left out of equality: 1.0 and 2.0 give equal actuators.
  EXPECT_TRUE(c.equals(d));
  EXPECT_FALSE(c.equals(a));
  EXPECT_EQ(K::JointElement().toString(), "KinmlFormat.JointElement(axis=null, gearRatio=null)");
  K::JointElement neg;
  neg.setAxis(K::JointElement::Axis::neg_ty);
  neg.setGearRatio(1e-4);
  // Printing uses the enumerator's name, neg_ty, and not the document label "-ty".
  EXPECT_EQ(neg.toString(), "KinmlFormat.JointElement(axis=neg_ty, gearRatio=1.0E-4)");
  EXPECT_EQ(K::Robot().toString(),
            "KinmlFormat.Robot(version=1.0.0, description=null, rot=null, trans=null, elements=[])");
}

TEST(KinmlFormatTest, WritingRefusesUnsetRequiredValuesAndForeignEntries) {
  K::Robot withInclude;
  // A new include has no path, which the schema requires, so writing must refuse it just as
  // reading does.
  withInclude.getElements().push_back(std::make_unique<K::IncludeElement>());
  EXPECT_THROW(write(withInclude), XmlStreamError);
  K::Robot withJoint;
  withJoint.getElements().push_back(std::make_unique<K::JointElement>());
  try {
    write(withJoint);
    // Reached only if nothing was thrown; without it a write that succeeds would pass unnoticed.
    ADD_FAILURE();
  } catch (const XmlStreamError& e) {
    EXPECT_STREQ(e.what(), R"(<joint> missing required attribute: "axis")");
  }
  K::Robot withBase;
  // The base class is a valid list entry for the type system but matches no element schema, so
  // only the writer can catch it.
  withBase.getElements().push_back(std::make_unique<K::RobotElement>());
  try {
    write(withBase);
    ADD_FAILURE();
  } catch (const XmlStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("Failed to find schema for element: "), std::string::npos) << e.what();
  }
  // A failed file write leaves no file behind.
  testing::TempDirectory dir;
  EXPECT_THROW(XSchemaBase::writeXml(K::SCHEMA(), withJoint, dir.file("x.kinml")), XmlStreamError);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A chain of rigid bodies each holding the next in one output.
K::Robot nested(int bodies) {
  K::Robot robot;
  // Points at the list that receives the next element. With zero bodies it stays the robot's own
  // list, and the joint goes straight under the root.
  K::ElementList* list = &robot.getElements();
  for (int i = 0; i < bodies; ++i) {
    auto body = std::make_unique<K::RigidBodyElement>();
    // Mass is a required attribute; without it the round trip could not write the chain.
    body->setMass(1.0);
    body->getOutputs().emplace_back();
    // Taken before the body is moved away. Moving the unique_ptr leaves the body at its heap
    // address, and its outputs do not grow afterwards, so the pointer stays valid.
    K::ElementList* next = &body->getOutputs().back().getElements();
    list->push_back(std::move(body));
    list = next;
  }
  auto joint = std::make_unique<K::JointElement>();
  joint->setAxis(K::JointElement::Axis::rz);
  list->push_back(std::move(joint));
  return robot;
}

TEST(KinmlFormatTest, NestingUpToTheCapRoundTripsAndDeeperIsRefused) {
  // robot, then body and output per level, then the joint: 2 + 2 * levels.
  const int deepest = (K::kMaxDepth - 2) / 2;
  // If the cap were 10, deepest would be 4 and the depth 2 + 2 * 4 = 10, just allowed, while 5
  // bodies give 12. With an odd cap of 11 the division still gives 4, and 5 bodies are still too
  // deep.
  const K::Robot fits = nested(deepest);
  EXPECT_NO_THROW(K::checkNesting(fits));
  // The writer and the reader have to accept the same greatest depth as checkNesting, or a model
  // that passes the check could not be stored.
  const K::Robot back = read(write(fits));
  EXPECT_TRUE(back == fits);
  EXPECT_EQ(back.hashCode(), fits.hashCode());

  const K::Robot deep = nested(deepest + 1);
  EXPECT_THROW(K::checkNesting(deep), NestingError);
  const K::Robot far = nested(5000);
  EXPECT_THROW(K::checkNesting(far), NestingError);
  // Comparing, hashing and printing must report the excess depth as an exception instead of
  // following the whole chain. The cast to void discards results that are not needed.
  EXPECT_THROW((void)(far == far), NestingError);
  EXPECT_THROW((void)far.hashCode(), NestingError);
  EXPECT_THROW((void)far.toString(), NestingError);
}

TEST(KinmlFormatTest, DeepDocumentsFailCleanly) {
  std::string deep = "<robot>";
  // Opens 200000 elements and closes none, so the read must fail whether the depth or the missing
  // end is noticed first. The check below therefore asks only for an ordinary error with a
  // position.
  for (int i = 0; i < 100000; ++i) deep += R"(<rigid-body mass="1"><output>)";
  EXPECT_NE(readFailure(deep).find("ParseError at [row,col]:["), std::string::npos);
}

}  // namespace
}  // namespace vaxo::core::io::xml::kinml
