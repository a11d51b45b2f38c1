/*
 * Tests the way from URDF text to a kinml robot: read parses the text into a UrdfFormat robot,
 * translate hands that to UrdfTranslator, and as checks the concrete type of an element in the
 * result. A robot without branches comes out as one flat list, while a link with several child
 * joints puts each branch into an output, so many checks go by position and depend on the element
 * order. The limits on elements, bytes and nesting are tried with documents generated by diamonds,
 * chain and branching. MeshPathRewriter, which rewrites mesh file names by a pattern, is tested
 * through the translator and on its own.
 */
#include "core/io/xml/urdf/urdf_translator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>

#include "captured_reports.hpp"

namespace vaxo::core::io::xml::urdf {
namespace {

using K = kinml::KinmlFormat;
using U = UrdfFormat;
using util::XSchemaBase;

U::Robot read(const std::string& text) {
  std::istringstream in(text);
  return XSchemaBase::readXml(U::SCHEMA(), in);
}

// The parsed robot needs a name of its own, because translateUrdf changes the origins of the robot
// it is given.
K::Robot translate(const std::string& text, const UrdfTranslator& translator = UrdfTranslator()) {
  U::Robot robot = read(text);
  return translator.translateUrdf(robot);
}

std::string translationFailure(const std::string& text, const UrdfTranslator& translator = UrdfTranslator()) {
  try {
    translate(text, translator);
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Throws on an element of another type, so a wrong order in the list fails the test with the
// element's text. The reference points into the robot's element tree, so the robot has to outlive
// it.
template <typename T>
const T& as(const std::unique_ptr<K::RobotElement>& element) {
  const auto* typed = dynamic_cast<const T*>(element.get());
  if (typed == nullptr) throw std::runtime_error("unexpected element " + element->toString());
  return *typed;
}

TEST(UrdfTranslatorTest, TranslatesTheBranchingExample) {
  U::Robot urdf = XSchemaBase::readXml(U::SCHEMA(), std::filesystem::path(VAXO_TEST_DATA) / "urdf" / "arm.urdf");
  const K::Robot robot = UrdfTranslator().translateUrdf(urdf);
  EXPECT_EQ(robot.getVersion(), "1.6.0");
  EXPECT_EQ(robot.getDescription(), "Translated from URDF: arm");
  EXPECT_FALSE(robot.getRot());
  const K::ElementList& top = robot.getElements();
  // On a flat stretch a joint adds three elements: an untagged connector body that carries the
  // joint's origin, the joint itself and the child link's body. With the root in front, base,
  // connector, j1 and arm make four. The list ends at arm because arm branches.
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(as<K::RigidBodyElement>(top[0]).getTag(), "base");
  EXPECT_EQ(as<K::RigidBodyElement>(top[0]).getMass(), 0.0);
  const auto& connector = as<K::RigidBodyElement>(top[1]);
  EXPECT_FALSE(connector.getTag());
  EXPECT_EQ(connector.getOutputTrans(), (std::vector<double>{0.0, 0.0, 0.1}));
  EXPECT_FALSE(connector.getOutputRot());
  EXPECT_EQ(as<K::JointElement>(top[2]).getAxis(), K::JointElement::Axis::rz);
  EXPECT_EQ(as<K::JointElement>(top[2]).getTag(), "j1");
  const auto& arm = as<K::RigidBodyElement>(top[3]);
  ASSERT_EQ(arm.getOutputs().size(), 2u);
  const K::RigidBodyOutput& first = arm.getOutputs()[0];
  // In a branch the output takes the place of the connector. The joint j2 has no origin, so its
  // output has no translation and its list starts with the joint itself.
  EXPECT_FALSE(first.getOutputTrans());
  ASSERT_EQ(first.getElements().size(), 2u);
  EXPECT_EQ(as<K::JointElement>(first.getElements()[0]).getAxis(), K::JointElement::Axis::neg_ty);
  EXPECT_EQ(as<K::RigidBodyElement>(first.getElements()[1]).getTag(), "left");
  const K::RigidBodyOutput& second = arm.getOutputs()[1];
  // The second branch starts with a body of mass 0 that bears the joint's name, which is how a
  // fixed joint is written.
  EXPECT_EQ(as<K::RigidBodyElement>(second.getElements()[0]).getTag(), "j3");
  EXPECT_EQ(as<K::RigidBodyElement>(second.getElements()[0]).getMass(), 0.0);
  EXPECT_EQ(as<K::RigidBodyElement>(second.getElements()[1]).getTag(), "right");
}

TEST(UrdfTranslatorTest, LinkBodiesCarryMassCentreOfMassAndMesh) {
  const K::Robot robot = translate(R"(<robot name="r"><link name="a"><inertial><origin xyz="-0.0 1e-13 0.5" rpy="0 0 1e-13"/>)"
                                   R"(<mass value="2"/></inertial><visual><origin xyz="1 2 3" rpy="0 0 1.5707963267948966"/>)"
                                   R"(<geometry><mesh filename="m.stl" scale="2 2 2"/></geometry></visual></link></robot>)");
  ASSERT_EQ(robot.getElements().size(), 1u);
  const auto& body = as<K::RigidBodyElement>(robot.getElements()[0]);
  EXPECT_EQ(body.getMass(), 2.0);
  ASSERT_TRUE(body.getComTrans());
  // -0.0 compares equal to 0.0, so the comparison of the vectors below could not show whether the
  // sign was cleaned away.
  EXPECT_FALSE(std::signbit((*body.getComTrans())[0]));
  EXPECT_EQ(*body.getComTrans(), (std::vector<double>{0.0, 0.0, 0.5}));
  // The yaw of 1e-13 is under the threshold of 1e-12, so the body gets no rotation at all and not
  // an identity matrix.
  EXPECT_FALSE(body.getComRot());
  EXPECT_EQ(body.getMeshPath(), "m.stl");
  EXPECT_EQ(*body.getMeshTrans(), (std::vector<double>{1.0, 2.0, 3.0}));
  // Rz(pi/2): R00 and R11 are cos(pi/2), cleaned to 0.
  EXPECT_EQ(*body.getMeshRot(), (std::vector<double>{0.0, -1.0, 0.0, 1.0, 0.0, 0.0, -0.0, 0.0, 1.0}));
  EXPECT_FALSE(body.getOutputs().size());
  // Shapes other than a mesh leave the visual out, origin included.
  const K::Robot box = translate(R"(<robot name="r"><link name="a"><visual><origin xyz="1 2 3"/>)"
                                 R"(<geometry><box size="1 1 1"/></geometry></visual></link></robot>)");
  EXPECT_FALSE(as<K::RigidBodyElement>(box.getElements()[0]).getMeshTrans());
}

TEST(UrdfTranslatorTest, CleansTheOriginsItUsesInPlace) {
  U::Robot urdf = read(R"(<robot name="r"><link name="a"/><link name="b"/><joint name="j" type="fixed">)"
                       R"(<parent link="a"/><child link="b"/><origin xyz="-0.0 1e-13 0.5"/></joint></robot>)");
  UrdfTranslator().translateUrdf(urdf);
  // The caller's own robot has changed: -0.0 and 1e-13 have become 0 and 0.5 is kept. Code that
  // reads a robot after its translation sees the cleaned offsets.
  EXPECT_EQ(urdf.joints[0].origin->xyz, (std::vector<double>{0.0, 0.0, 0.5}));
  EXPECT_FALSE(std::signbit(urdf.joints[0].origin->xyz[0]));
}

TEST(UrdfTranslatorTest, TheAnglesAreConvertedAsReadAndOnlyTheResultIsCleaned) {
  U::Robot urdf = read(R"(<robot name="r"><link name="a"/><link name="b"/><joint name="j" type="fixed">)"
                       R"(<parent link="a"/><child link="b"/><origin rpy="1e-13 0.5 0.3"/></joint></robot>)");
  const K::Robot robot = UrdfTranslator().translateUrdf(urdf);
  // Unlike xyz, the angles stay as they were read, the 1e-13 included.
  EXPECT_EQ(urdf.joints[0].origin->rpy, (std::vector<double>{1e-13, 0.5, 0.3}));
  const std::vector<double> rot = *as<K::RigidBodyElement>(robot.getElements()[1]).getOutputRot();
  // Entry 1 is cos(y)*sin(p)*sin(r) - sin(y)*cos(r). A roll of 1e-13 adds about 4.6e-14 to it,
  // which shows in the thirteenth decimal and is how the test tells cleaning the angles from
  // cleaning the result.
  const std::vector<double> raw = *UrdfTranslator::rpyToRot(std::vector<double>{1e-13, 0.5, 0.3});
  ASSERT_EQ(rot.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(rot[i], std::fabs(raw[i]) < 1e-12 ? 0.0 : raw[i]) << i;
  // Cleaning the roll first would give -0.29552020666133955.
  EXPECT_EQ(rot[1], -0.29552020666129375);
  EXPECT_EQ(rot[7], 0.0);  // cos(0.5) * sin(1e-13)
}

struct RpyCase {
  double r, p, y;
  bool present;
};

TEST(UrdfTranslatorTest, RpyBelowTheThresholdGivesNoRotation) {
  // No angle reaches 1e-12 here, so there is no rotation. Missing angles give none either, and
  // neither does a list that does not hold three numbers.
  EXPECT_FALSE(UrdfTranslator::rpyToRot(std::vector<double>{0.0, 0.0, 1e-13}));
  EXPECT_FALSE(UrdfTranslator::rpyToRot(std::nullopt));
  EXPECT_FALSE(UrdfTranslator::rpyToRot(std::vector<double>{1.0, 2.0}));
  // The threshold itself is no longer below the threshold. The matrix comes back uncleaned, with
  // -sin(y) and sin(y) at entries 1 and 3.
  const auto tiny = UrdfTranslator::rpyToRot(std::vector<double>{0.0, 0.0, 1e-12});
  ASSERT_TRUE(tiny);
  EXPECT_EQ((*tiny)[1], -1e-12);
  EXPECT_EQ((*tiny)[3], 1e-12);
  // NaN is below no threshold, so it must lead to a matrix and must not pass for a zero angle.
  EXPECT_TRUE(UrdfTranslator::rpyToRot(std::vector<double>{std::nan(""), 0.0, 0.0}));
}

TEST(UrdfTranslatorTest, RpyFollowsTheFixedAxesOrderWithFdlibm) {
  // Rz(y) * Ry(p) * Rx(r) as the plain product, entry by entry.
  const double r = 0.1, p = 0.2, y = 0.3;
  const auto rot = UrdfTranslator::rpyToRot(std::vector<double>{r, p, y});
  ASSERT_TRUE(rot);
  const double rx[3][3] = {{1, 0, 0}, {0, std::cos(r), -std::sin(r)}, {0, std::sin(r), std::cos(r)}};
  const double ry[3][3] = {{std::cos(p), 0, std::sin(p)}, {0, 1, 0}, {-std::sin(p), 0, std::cos(p)}};
  const double rz[3][3] = {{std::cos(y), -std::sin(y), 0}, {std::sin(y), std::cos(y), 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double expected = 0.0;
      for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l) expected += rz[i][k] * ry[k][l] * rx[l][j];
      }
      // The result is stored row by row, so entry (i, j) is at i * 3 + j. The tolerance allows for
      // sums and products rounded in another order than here.
      EXPECT_NEAR((*rot)[static_cast<std::size_t>(i * 3 + j)], expected, 1e-15) << i << j;
    }
  }
}

struct AxisCase {
  const char* type;
  const char* axis;  // nullptr: no axis element
  K::JointElement::Axis expected;
};

// The components are tried in the order x, y, z, and the first with a magnitude above 0.9 decides.
// So 0.95 0.95 0 gives rx, NaN -1 0 passes over the NaN to neg_ry, and 2 0 0 needs no unit length.
// Exactly 0.9 is not enough: 0 0 0.9 falls back to rz, even for a prismatic joint that would
// otherwise get tz. A missing axis element gives rz as well, but an empty one has the default 1 0
// 0, hence tx.
constexpr AxisCase kAxes[] = {
    {"revolute", "0 0 -1", K::JointElement::Axis::neg_rz},
    {"continuous", "1 0 0", K::JointElement::Axis::rx},
    {"prismatic", "0 1 0", K::JointElement::Axis::ty},
    {"prismatic", "0 0 0.9", K::JointElement::Axis::rz},
    {"prismatic", "0 0 -0.95", K::JointElement::Axis::neg_tz},
    {"revolute", "0.6 0.8 0", K::JointElement::Axis::rz},
    {"revolute", "0.95 0.95 0", K::JointElement::Axis::rx},
    {"revolute", "2 0 0", K::JointElement::Axis::rx},
    {"revolute", "NaN -1 0", K::JointElement::Axis::neg_ry},
    {"prismatic", nullptr, K::JointElement::Axis::rz},
    {"revolute", nullptr, K::JointElement::Axis::rz},
    {"prismatic", "", K::JointElement::Axis::tx},  // an axis element without xyz
};

TEST(UrdfTranslatorTest, AxisComesFromTheFirstComponentBeyondThePointNine) {
  for (const AxisCase& c : kAxes) {
    std::string joint = std::string(R"(<joint name="j" type=")") + c.type + R"("><parent link="a"/><child link="b"/>)";
    if (c.axis != nullptr) {
      // The empty string asks for an axis element without the attribute. Writing xyz="" would be a
      // different case, a list without its three numbers.
      joint += std::string(c.axis).empty() ? "<axis/>" : std::string(R"(<axis xyz=")") + c.axis + R"("/>)";
    }
    joint += "</joint>";
    const K::Robot robot = translate(R"(<robot name="r"><link name="a"/><link name="b"/>)" + joint + "</robot>");
    // The list is a, connector, joint, b, so the joint is at index 2.
    EXPECT_EQ(as<K::JointElement>(robot.getElements()[2]).getAxis(), c.expected) << c.type << " " << (c.axis ? c.axis : "none");
  }
}

TEST(UrdfTranslatorTest, AnAxisAlongNoAxisOfTheFrameIsReportedAndBecomesRz) {
  // Created before the translation, so that the warnings fall into its lifetime.
  testing::CapturedReports reports;
  const K::Robot robot = translate(
      R"(<robot name="r"><link name="a"/><link name="b"/><link name="c"/><link name="d"/>)"
      R"(<joint name="tilted" type="revolute"><parent link="a"/><child link="b"/><axis xyz="0.6 0.8 0"/></joint>)"
      R"(<joint name="slide" type="prismatic"><parent link="b"/><child link="c"/><axis xyz="0 0.6 0.8"/></joint>)"
      R"(<joint name="plain" type="continuous"><parent link="c"/><child link="d"/></joint></robot>)");
  EXPECT_EQ(as<K::JointElement>(robot.getElements()[2]).getAxis(), K::JointElement::Axis::rz);
  // Three elements per joint put the second one at index 5. It is prismatic and still becomes rz.
  // The third joint has no axis element and gets rz too, but without a warning, since no given
  // axis was lost.
  EXPECT_EQ(as<K::JointElement>(robot.getElements()[5]).getAxis(), K::JointElement::Axis::rz);
  EXPECT_EQ(reports.err(),
            "Warning: joint tilted has the axis (0.6, 0.8, 0), which is along no axis of its frame: written as rz\n"
            "Warning: joint slide has the axis (0, 0.6, 0.8), which is along no axis of its frame: written as rz\n");
  EXPECT_EQ(reports.out(), "");
}

TEST(UrdfTranslatorTest, SerialChainStaysFlatAndUnsupportedJointsLoseTheirMass) {
  const K::Robot robot = translate(
      R"(<robot name="r"><link name="a"/><link name="b"/><link name="c"/>)"
      R"(<joint name="free" type="floating"><parent link="b"/><child link="c"/></joint>)"
      R"(<joint name="j" type="revolute"><parent link="a"/><child link="b"/></joint></robot>)");
  const K::ElementList& list = robot.getElements();
  ASSERT_EQ(list.size(), 7u);
  for (const auto& element : list) {
    if (const auto* body = dynamic_cast<const K::RigidBodyElement*>(element.get())) {
      EXPECT_TRUE(body->getOutputs().empty());
    }
  }
  const auto& unsupported = as<K::RigidBodyElement>(list[5]);
  EXPECT_EQ(unsupported.getTag(), "free_unsupported");
  EXPECT_FALSE(unsupported.getMass());
  std::ostringstream out;
  // The floating joint passes the translation, and the error comes when the robot is written, so a
  // caller has to expect a failure there as well.
  EXPECT_THROW(XSchemaBase::writeXml(K::SCHEMA(), robot, out), util::XmlStreamError);
}

TEST(UrdfTranslatorTest, RootIsTheFirstLinkNoJointNamesAsChild) {
  // world is no link: no link qualifies, so a is the root and j0 is dropped.
  const K::Robot noRoot = translate(R"(<robot name="r"><link name="a"/><link name="b"/>)"
                                    R"(<joint name="j0" type="fixed"><parent link="world"/><child link="a"/></joint>)"
                                    R"(<joint name="j1" type="fixed"><parent link="a"/><child link="b"/></joint></robot>)");
  // The elements are a, a connector, the body for j1 and b. The name j0 is not among them, because
  // the walk reaches a joint through its parent link and world is none.
  ASSERT_EQ(noRoot.getElements().size(), 4u);
  EXPECT_EQ(as<K::RigidBodyElement>(noRoot.getElements()[0]).getTag(), "a");
  EXPECT_EQ(as<K::RigidBodyElement>(noRoot.getElements()[2]).getTag(), "j1");
  // Two trees: only the first root's.
  const K::Robot two = translate(R"(<robot name="r"><link name="x"/><link name="y"/><link name="z"/>)"
                                 R"(<joint name="j" type="fixed"><parent link="y"/><child link="z"/></joint></robot>)");
  ASSERT_EQ(two.getElements().size(), 1u);
  EXPECT_EQ(as<K::RigidBodyElement>(two.getElements()[0]).getTag(), "x");
  // A child that names no link leaves the joint last.
  const K::Robot dangling = translate(R"(<robot name="r"><link name="a"/>)"
                                      R"(<joint name="j" type="revolute"><parent link="a"/><child link="gone"/></joint></robot>)");
  // These are a, the connector and the joint, with no body for the link that does not exist.
  ASSERT_EQ(dangling.getElements().size(), 3u);
  EXPECT_EQ(as<K::JointElement>(dangling.getElements()[2]).getTag(), "j");
}

struct Failure {
  const char* document;
  const char* message;  // the start of the error text
};

// Broken references, duplicate names and loops have to end in an exception that names the joint or
// the link. A loop matters most: a walk that did not notice it would never end.
constexpr Failure kFailures[] = {
    {R"(<robot name="r"/>)", "The URDF robot r has no links"},
    {R"(<robot name="r"><link name="a"/><joint name="j" type="fixed"><child link="a"/></joint></robot>)",
     "Joint j has no parent element"},
    {R"(<robot name="r"><link name="a"/><joint name="j" type="fixed"><parent link="a"/></joint></robot>)",
     "Joint j has no child element"},
    {R"(<robot name="r"><link name="a"/><link name="a"><inertial><mass value="1"/></inertial></link></robot>)",
     "Duplicate key a (attempted merging values UrdfFormat.LinkElement(name=a, inertial=null, visual=null, collision=null) "
     "and UrdfFormat.LinkElement(name=a, inertial=UrdfFormat.Inertial(origin=null, mass=UrdfFormat.Inertial.Mass(value=1.0), "
     "inertia=null), visual=null, collision=null))"},
    // a -> b -> a: every link is a child, a is the root and the walk comes back to it.
    {R"(<robot name="r"><link name="a"/><link name="b"/>)"
     R"(<joint name="ab" type="fixed"><parent link="a"/><child link="b"/></joint>)"
     R"(<joint name="ba" type="fixed"><parent link="b"/><child link="a"/></joint></robot>)",
     "The joints lead back to link a: the links form a cycle"},
    {R"(<robot name="r"><link name="a"/><joint name="aa" type="fixed"><parent link="a"/><child link="a"/></joint></robot>)",
     "The joints lead back to link a: the links form a cycle"},
    // a -> b -> c -> b: the loop below the root.
    {R"(<robot name="r"><link name="a"/><link name="b"/><link name="c"/>)"
     R"(<joint name="ab" type="fixed"><parent link="a"/><child link="b"/></joint>)"
     R"(<joint name="bc" type="fixed"><parent link="b"/><child link="c"/></joint>)"
     R"(<joint name="cb" type="fixed"><parent link="c"/><child link="b"/></joint></robot>)",
     "The joints lead back to link b: the links form a cycle"},
};

// Levels of diamonds: d(i) hangs from b(i) and c(i), both from d(i-1), so
// the last d is translated 2^levels times. The joints' names are padded to
// at least `joint` characters.
std::string diamonds(int levels, std::size_t joint = 0) {
  std::string text = R"(<robot name="r"><link name="d0"/>)";
  for (int i = 1; i <= levels; ++i) {
    const std::string n = std::to_string(i);
    const std::string up = "d" + std::to_string(i - 1);
    text += "<link name=\"b" + n + "\"/><link name=\"c" + n + "\"/><link name=\"d" + n + "\"/>";
    for (const std::string side : {"b", "c"}) {
      // The test comes before the subtraction because the sizes are unsigned: 0 - 1 - 1 would wrap
      // to a huge padding. For joint 1000 and level 1 the padding is 998, so "b1" grows to 1,000
      // characters and "bd1" to 1,001.
      const std::string pad(joint > n.size() + 2 ? joint - n.size() - 1 : 0, 'x');
      text += "<joint name=\"" + side + n + pad + "\" type=\"fixed\"><parent link=\"" + up + "\"/><child link=\"" +
              side + n + "\"/></joint><joint name=\"" + side + "d" + n + pad + "\" type=\"fixed\"><parent link=\"" +
              side + n + "\"/><child link=\"d" + n + "\"/></joint>";
    }
  }
  return text + "</robot>";
}

TEST(UrdfTranslatorTest, ALinkWithSeveralParentJointsIsTranslatedUnderEach) {
  // A joint from a link that does not exist (ghost) is dropped and its
  // child is still no root.
  const K::Robot robot = translate(
      R"(<robot name="r"><link name="a"/><link name="b"/><link name="c"/><link name="d"/>)"
      R"(<joint name="ab" type="fixed"><parent link="a"/><child link="b"/></joint>)"
      R"(<joint name="ac" type="fixed"><parent link="a"/><child link="c"/></joint>)"
      R"(<joint name="gd" type="fixed"><parent link="ghost"/><child link="d"/></joint>)"
      R"(<joint name="bd" type="revolute"><parent link="b"/><child link="d"/></joint>)"
      R"(<joint name="cd" type="prismatic"><parent link="c"/><child link="d"/></joint></robot>)");
  // The root has two child joints, so the top list ends with it and the rest is in its outputs.
  ASSERT_EQ(robot.getElements().size(), 1u);
  const auto& a = as<K::RigidBodyElement>(robot.getElements()[0]);
  ASSERT_EQ(a.getOutputs().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const K::ElementList& branch = a.getOutputs()[i].getElements();
    // Each branch is the body of the fixed joint, the link b or c, a connector, the joint to d and
    // d. The first joint has no connector, as the output stands in for it.
    ASSERT_EQ(branch.size(), 5u);
    EXPECT_EQ(as<K::RigidBodyElement>(branch[1]).getTag(), i == 0 ? "b" : "c");
    EXPECT_EQ(as<K::JointElement>(branch[3]).getTag(), i == 0 ? "bd" : "cd");
    EXPECT_EQ(as<K::RigidBodyElement>(branch[4]).getTag(), "d");
  }
  // 2^15 copies of the last level stay under the bound, 2^17 do not.
  EXPECT_NO_THROW(translate(diamonds(15)));
  EXPECT_EQ(translationFailure(diamonds(17)),
            "The robot description would hold more than 1000000 elements: links reached by several joints repeat their "
            "subtrees too often");
  // Three levels make 85 elements (bodies, connectors, joints, outputs):
  // exactly the bound passes, one less fails before anything is built.
  EXPECT_NO_THROW(translate(diamonds(3), UrdfTranslator(std::nullopt, std::nullopt, false, 85)));
  EXPECT_EQ(translationFailure(diamonds(3), UrdfTranslator(std::nullopt, std::nullopt, false, 84)),
            "The robot description would hold more than 84 elements: links reached by several joints repeat their "
            "subtrees too often");
}

struct TextCase {
  const char* what;
  const char* document;
  const char* pattern;  // of a mesh rewrite, or none
  std::size_t bytes;    // of tags and mesh paths in the translation
  // True if the links counted once would stay within the bound, so that the message may blame the
  // copies.
  bool repeats;         // whether copies of a link pass the bound, or the links alone
};

// The sums follow the walk. The chain counts a, m.obj, j and bb, which is 9 bytes; replacing m by
// mmmm makes the path 8 bytes long and the sum 12. The diamond counts a, ab and ac, then b, bd, d
// and d.obj, then c, cd, d and d.obj: 23 bytes with the copies but 17 without the second d and its
// path, so a bound of 22 is passed by the copies. The floating joint counts with its longer tag
// f_unsupported.
constexpr TextCase kTextCases[] = {
    {"a chain: two tags, a mesh path, the joint's tag",
     R"(<robot name="r"><link name="a"><visual><geometry><mesh filename="m.obj"/></geometry></visual></link>)"
     R"(<link name="bb"/><joint name="j" type="revolute"><parent link="a"/><child link="bb"/></joint></robot>)",
     nullptr, 1 + 5 + 1 + 2, false},
    {"the path as rewritten",
     R"(<robot name="r"><link name="a"><visual><geometry><mesh filename="m.obj"/></geometry></visual></link>)"
     R"(<link name="bb"/><joint name="j" type="revolute"><parent link="a"/><child link="bb"/></joint></robot>)",
     "m", 1 + 8 + 1 + 2, false},
    {"a diamond: d, its mesh and its joint's tag under b and under c",
     R"(<robot name="r"><link name="a"/><link name="b"/><link name="c"/>)"
     R"(<link name="d"><visual><geometry><mesh filename="d.obj"/></geometry></visual></link>)"
     R"(<joint name="ab" type="fixed"><parent link="a"/><child link="b"/></joint>)"
     R"(<joint name="ac" type="fixed"><parent link="a"/><child link="c"/></joint>)"
     R"(<joint name="bd" type="fixed"><parent link="b"/><child link="d"/></joint>)"
     R"(<joint name="cd" type="fixed"><parent link="c"/><child link="d"/></joint></robot>)",
     nullptr, 1 + 2 + 2 + (1 + 2 + 1 + 5) + (1 + 2 + 1 + 5), true},
    {"a floating joint's stand-in tag",
     R"(<robot name="r"><link name="a"/><link name="b"/>)"
     R"(<joint name="f" type="floating"><parent link="a"/><child link="b"/></joint></robot>)",
     nullptr, 1 + 13 + 1, false},
};

TEST(UrdfTranslatorTest, TheTextOfTheCopiesIsBoundedBeforeAnythingIsBuilt) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.what);
    const auto translator = [&](std::size_t bytes) {
      // The bound on elements stays at its default, so the byte count is what decides.
      return c.pattern != nullptr ? UrdfTranslator(c.pattern, "mmmm", false, UrdfTranslator::kMaxElements, bytes)
                                  : UrdfTranslator(std::nullopt, std::nullopt, false, UrdfTranslator::kMaxElements, bytes);
    };
    EXPECT_NO_THROW(translate(c.document, translator(c.bytes)));
    // The sum itself passes and one byte less is refused, which fixes the count exactly. A
    // forgotten tag or one counted twice would fail one of the two checks.
    EXPECT_EQ(translationFailure(c.document, translator(c.bytes - 1)),
              "The robot description would hold more than " + std::to_string(c.bytes - 1) + " bytes" +
                  (c.repeats ? ": links reached by several joints repeat their subtrees too often" : ""));
  }
  // 15 levels of diamonds stay under the elements' bound; with joint names
  // of 1,000 characters their copies would hold 131 MB of names, refused
  // from the count alone. At 8 levels the same names make 1 MB.
  EXPECT_EQ(translationFailure(diamonds(15, 1000)),
            "The robot description would hold more than 67108864 bytes: links reached by several joints repeat their "
            "subtrees too often");
  // Eight levels hold 4 * 255 = 1,020 joints with their copies, at about 1,000 bytes a name.
  EXPECT_NO_THROW(translate(diamonds(8, 1000)));
  EXPECT_EQ(UrdfTranslator::kMaxBytes, 67108864u);
}

TEST(UrdfTranslatorTest, ARewriteStopsAtTheBoundOfBytesAsItGrows) {
  // "x*" puts the replacement between every two characters: 1,000 of them
  // and a replacement of 100 make 101,100 bytes of path.
  const MeshPathRewriter between("x*", std::string(100, 'r'));
  const std::string path(1000, 'a');
  // The empty matches number 1,001, one before each character and one at the end: 1,001 * 100 +
  // 1,000 = 101,100. If the rewrite were refused, value_or would give size 0 and the check would
  // fail cleanly.
  EXPECT_EQ(between.applyWithin(path, 101100).value_or("").size(), 101100u);
  EXPECT_EQ(between.applyWithin(path, 101099), std::nullopt);
  // An empty path still has one empty match, so it grows to one replacement.
  EXPECT_EQ(between.applyWithin("", 100), std::string(100, 'r'));
  EXPECT_EQ(between.applyWithin("", 99), std::nullopt);
  // Two links of such paths: the second passes what the first left.
  const std::string document =
      R"(<robot name="r"><link name="a"><visual><geometry><mesh filename=")" + path +
      R"("/></geometry></visual></link><link name="b"><visual><geometry><mesh filename=")" + path +
      R"("/></geometry></visual></link><joint name="j" type="fixed"><parent link="a"/><child link="b"/></joint></robot>)";
  const auto translator = [&](std::size_t bytes) {
    return UrdfTranslator("x*", std::string(100, 'r'), false, UrdfTranslator::kMaxElements, bytes);
  };
  // Two rewritten paths and the three tags a, j and b of one byte each.
  EXPECT_NO_THROW(translate(document, translator(2 * 101100 + 3)));
  // The first path takes 101,100 bytes and leaves fewer than 48,900 for the second. Neither link
  // is a copy, so the message does not mention repeats.
  EXPECT_EQ(translationFailure(document, translator(150000)), "The robot description would hold more than 150000 bytes");
  EXPECT_EQ(translationFailure(document, translator(100)), "The robot description would hold more than 100 bytes");
}

TEST(UrdfTranslatorTest, RobotsThatAreNoTreeFailWithANamedError) {
  for (const Failure& f : kFailures) {
    const std::string failure = translationFailure(f.document);
    EXPECT_EQ(failure.rfind(f.message, 0), 0u) << f.document << "\n" << failure;
  }
}

// A chain of n links, each with a mesh.
std::string chain(int links) {
  // Link 0 stands alone as the root, and each later link comes with the joint from the link before
  // it.
  std::string text = R"(<robot name="chain">)";
  for (int i = 0; i < links; ++i) {
    text += "<link name=\"l" + std::to_string(i) + "\"/>";
    if (i > 0) {
      text += "<joint name=\"j" + std::to_string(i) + "\" type=\"revolute\"><parent link=\"l" + std::to_string(i - 1) +
              "\"/><child link=\"l" + std::to_string(i) + "\"/><origin xyz=\"0 0 0.1\"/></joint>";
    }
  }
  return text + "</robot>";
}

TEST(UrdfTranslatorTest, ATreeOverTheBoundWithoutRepeatsIsNotBlamedOnRepeats) {
  // Ten links make 28 elements, none of them a copy.
  EXPECT_NO_THROW(translate(chain(10), UrdfTranslator(std::nullopt, std::nullopt, false, 28)));
  EXPECT_EQ(translationFailure(chain(10), UrdfTranslator(std::nullopt, std::nullopt, false, 27)),
            "The robot description would hold more than 27 elements");
  // Three levels of diamonds hold 34 elements once each and 85 with their
  // copies: only a bound between the two blames the copies.
  EXPECT_EQ(translationFailure(diamonds(3), UrdfTranslator(std::nullopt, std::nullopt, false, 33)),
            "The robot description would hold more than 33 elements");
}

TEST(UrdfTranslatorTest, LongChainsConvertWithoutRecursion) {
  const int links = 20000;  // the launcher converts 100,000 in the end-to-end test
  const K::Robot robot = translate(chain(links));
  // One element for the root and three for each of the 19,999 joints: 59,998 in one flat list,
  // which is why the nesting check passes as well.
  EXPECT_EQ(robot.getElements().size(), static_cast<std::size_t>(1 + 3 * (links - 1)));
  EXPECT_NO_THROW(K::checkNesting(robot));
}

// Links that each branch into two, nested levels deep.
std::string branching(int levels) {
  std::string text = R"(<robot name="tree"><link name="n0"/>)";
  for (int i = 1; i <= levels; ++i) {
    const std::string parent = "n" + std::to_string(i - 1);
    for (const char* side : {"a", "b"}) {
      // Side a continues the spine as n(i) and side b ends in leaf(i), so the document grows
      // linearly while the depth grows with the levels. The comparison needs the std::string,
      // since == on two char pointers would compare addresses.
      const std::string child = side == std::string("a") ? "n" + std::to_string(i) : "leaf" + std::to_string(i);
      text += "<link name=\"" + child + "\"/><joint name=\"" + parent + side + "\" type=\"fixed\"><parent link=\"" + parent +
              "\"/><child link=\"" + child + "\"/></joint>";
    }
  }
  return text + "</robot>";
}

TEST(UrdfTranslatorTest, BranchingDeeperThanADocumentMayNestIsRefused) {
  // Each branching level nests a body's outputs two elements deeper.
  EXPECT_NO_THROW(K::checkNesting(translate(branching(126))));
  // Here translate itself throws, so a robot nested too deeply never reaches the caller. With
  // 5,000 levels the same error has to come and not an exhausted stack.
  EXPECT_THROW(translate(branching(128)), kinml::NestingError);
  EXPECT_THROW(translate(branching(5000)), kinml::NestingError);
}

TEST(UrdfTranslatorTest, MeshPathsAreRewrittenAndReportedInWalkOrder) {
  const char* document = R"(<robot name="r"><link name="a"><visual><geometry><mesh filename="package://arm/base.stl"/></geometry></visual></link>)"
                         R"(<link name="b"><visual><geometry><mesh filename="other/tool.stl"/></geometry></visual></link>)"
                         R"(<joint name="j" type="fixed"><parent link="a"/><child link="b"/></joint></robot>)";
  {
    // The block ends this capture before the next one is created.
    testing::CapturedReports reports;
    const K::Robot robot = translate(document, UrdfTranslator("^package://arm/(.*)$", "meshes/$1", true));
    EXPECT_EQ(as<K::RigidBodyElement>(robot.getElements()[0]).getMeshPath(), "meshes/base.stl");
    EXPECT_EQ(as<K::RigidBodyElement>(robot.getElements()[3]).getMeshPath(), "other/tool.stl");
    // The last argument turns the report on. A path that does not match is listed too, with the
    // same text on both sides.
    EXPECT_EQ(reports.out(), "package://arm/base.stl => meshes/base.stl\nother/tool.stl => other/tool.stl\n");
  }
  {
    testing::CapturedReports reports;
    // An empty pattern means no rewriting at all: the paths stay as they are and nothing is
    // reported, although the report is turned on. As a regular expression it would match at every
    // position.
    const K::Robot robot = translate(document, UrdfTranslator("", "x", true));
    EXPECT_EQ(as<K::RigidBodyElement>(robot.getElements()[0]).getMeshPath(), "package://arm/base.stl");
    EXPECT_EQ(reports.out(), "");
  }
  // A bad pattern fails at the first mesh, not before.
  EXPECT_NE(translationFailure(document, UrdfTranslator("(", "x", true)).find("Invalid mesh pattern '('"), std::string::npos);
  // Without a mesh the broken pattern is never used, so this robot is translated.
  EXPECT_NO_THROW(translate(R"(<robot name="r"><link name="a"/></robot>)", UrdfTranslator("(", "x", true)));
}

struct Rewrite {
  const char* pattern;
  const char* replacement;
  const char* path;
  const char* result;
};

// The cases that surprise: "a*" on baaa matches empty before b, then aaa, then empty at the end,
// giving -b--. The pattern "\.STL$" changes the last of two endings alone. A group that took no
// part in a match, as in "(a)|(b)", inserts nothing. In a replacement a backslash makes the next
// character literal, so the row with "/" puts in a dollar sign and a backslash. The ü takes two
// bytes in UTF-8 and is replaced as one character.
constexpr Rewrite kRewrites[] = {
    {"^package://arm/(.*)$", "meshes/$1", "package://arm/base.stl", "meshes/base.stl"},
    {"\\.STL$", ".obj", "a.STL.STL", "a.STL.obj"},
    {"a", "b", "banana", "bbnbnb"},
    {"(a)(n)", "$2$1", "banana", "bnanaa"},
    {"(a)", "$10", "banana", "ba0na0na0"},  // one group: $10 is group 1 and a 0
    {"(?<ext>stl)$", "obj(${ext})", "x.stl", "x.obj(stl)"},
    {"x*", "-", "abc", "-a-b-c-"},
    {"a*", "-", "baaa", "-b--"},
    {"(a)|(b)", "[$1$2]", "ab", "[a][b]"},
    {"/", "\\$\\\\", "a/b", "a$\\b"},
    {"ü", "ue", "Müller/ü.obj", "Mueller/ue.obj"},
    {"z", "y", "no match", "no match"},
};

TEST(MeshPathRewriterTest, ReplacesEveryMatchWithGroupsAndEscapes) {
  for (const Rewrite& r : kRewrites) {
    EXPECT_EQ(MeshPathRewriter(r.pattern, r.replacement).apply(r.path), r.result) << r.pattern << " " << r.replacement;
  }
}

TEST(MeshPathRewriterTest, RefusesBadPatternsAndReplacementsAndBoundsBacktracking) {
  const std::pair<const char*, const char*> bad[] = {
      {"(", "x"}, {"a", "$1"}, {"(a)", "$2"}, {"a", "x\\"}, {"a", "$"}, {"a", "$x"}, {"a", "${nope}"}, {"a", "${"}};
  for (const auto& [pattern, replacement] : bad) {
    // On its own the rewriter checks both strings in the constructor, before it sees a path. The
    // replacement is checked against the pattern, as $2 is wrong for a pattern with one group.
    EXPECT_THROW(MeshPathRewriter(pattern, replacement), MeshPatternError) << pattern << " " << replacement;
  }
  const MeshPathRewriter explosive("(a+)+$", "x");
  // The 40 letters can be divided among the nested repeats in about 2^39 ways, and the "!" makes
  // all of them fail. The rewriter has to give up with an error and not try them all.
  EXPECT_THROW(explosive.apply(std::string(40, 'a') + "!"), MeshPatternError);
  // Invalid UTF-8 is matched, not refused.
  EXPECT_EQ(MeshPathRewriter("b", "c").apply("a\xff" "b"), "a\xff" "c");
  // The invalid byte is no word character, so it splits the match: a becomes x, the byte stays,
  // b/c becomes x. The literal is written in two parts because \xff followed by b would be read as
  // one longer hex escape.
  EXPECT_EQ(MeshPathRewriter("(\\w|/)+", "x").apply("a\xff" "b/c"), "x\xffx");
  // A group repeated over a long path goes as deep as its stack lets it.
  std::string deep;
  // These 9,000 characters form a single match. The limit that stops the pattern above must not
  // refuse a long path that matches at the first attempt.
  for (int i = 0; i < 3000; ++i) deep += "ab/";
  EXPECT_EQ(MeshPathRewriter("(\\w|/)+", "x").apply(deep), "x");
}

}  // namespace
}  // namespace vaxo::core::io::xml::urdf
