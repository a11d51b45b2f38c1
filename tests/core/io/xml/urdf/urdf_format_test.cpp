/*
 * Checks how URDF text becomes a UrdfFormat robot, and how the values of that model compare, hash
 * and print. The tests call XSchemaBase::readXml with the format's schema, on inline text through
 * read or on a fixture file through readFixture, which first puts the file before the external
 * check_urdf program. Refused documents go through readFailure, which turns the exception into its
 * text so that one loop can walk a table of documents and messages.
 */
#include "core/io/xml/urdf/urdf_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "subprocess.hpp"

namespace vaxo::core::io::xml::urdf {
namespace {

using U = UrdfFormat;
using util::XSchemaBase;

// VAXO_TEST_DATA is a macro that the build has to define as the directory of the test data.
const std::filesystem::path kFixtures = std::filesystem::path(VAXO_TEST_DATA) / "urdf";

U::Robot read(const std::string& text) {
  std::istringstream in(text);
  return XSchemaBase::readXml(U::SCHEMA(), in);
}

// An empty result means the document was read without an error, so a caller that expects a refusal
// has to test for it before looking at the text.
std::string readFailure(const std::string& text) {
  try {
    read(text);
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

U::Robot readFixture(const char* name) {
  const auto path = kFixtures / name;
  // The independent URDF parser takes every fixture first.
  const auto check = testing::runProcess({"/usr/bin/check_urdf", path.string()});
  // GoogleTest allows fatal assertions only in functions that return void, so this is an
  // expectation: a fixture that check_urdf refuses fails the test, but the file is still read and
  // the checks go on.
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  return XSchemaBase::readXml(U::SCHEMA(), path);
}

TEST(UrdfFormatTest, ReadsLinksAndJointsInDocumentOrder) {
  const U::Robot robot = readFixture("arm.urdf");
  EXPECT_EQ(robot.name, "arm");
  // The counts are asserted because the indexing below is unchecked: with fewer than four links,
  // links[3] would read past the end.
  ASSERT_EQ(robot.links.size(), 4u);
  EXPECT_EQ(robot.links[3].name, "right");
  ASSERT_EQ(robot.joints.size(), 3u);
  const U::JointElement& j1 = robot.joints[0];
  EXPECT_EQ(j1.type, U::JointElement::JointType::REVOLUTE);
  EXPECT_EQ(j1.parent->linkName, "base");
  EXPECT_EQ(j1.child->linkName, "arm");
  EXPECT_EQ(j1.origin->xyz, (U::Vector{0.0, 0.0, 0.1}));
  EXPECT_EQ(j1.origin->rpy, (U::Vector{0.0, 0.0, 0.0}));
  EXPECT_EQ(j1.axis->xyz, (U::Vector{0.0, 0.0, 1.0}));
  EXPECT_EQ(*j1.limit->lower, -1.57);
  const U::JointElement& j2 = robot.joints[1];
  // A joint without an origin keeps the member empty and gets no zero origin in its place.
  EXPECT_FALSE(j2.origin);
  EXPECT_EQ(*j2.limit->upper, 0.0);
  EXPECT_FALSE(robot.joints[2].axis);
}

TEST(UrdfFormatTest, KeepsWhatTheModelHoldsAndSkipsTheRest) {
  const U::Robot robot = readFixture("rich.urdf");
  ASSERT_EQ(robot.materials.size(), 2u);
  EXPECT_EQ(robot.materials[0].color->rgba, (U::Vector{0.5, 0.5, 0.5, 1.0}));
  EXPECT_EQ(robot.materials[1].texture->filename, "package://rich/wood.png");
  const U::LinkElement& base = robot.links[0];
  EXPECT_EQ(*base.inertial->mass->value, 2.5);
  EXPECT_EQ(*base.inertial->inertia->izz, 0.02);
  EXPECT_EQ(base.visual->name, "shell");
  EXPECT_EQ(base.visual->geometry->mesh->filename, "package://rich/meshes/base.stl");
  EXPECT_EQ(base.visual->geometry->mesh->scale, (U::Vector{0.001, 0.001, 0.001}));
  EXPECT_EQ(base.visual->material->name, "steel");
  EXPECT_EQ(base.collision->geometry->box->size, (U::Vector{0.1, 0.1, 0.1}));
  EXPECT_EQ(*robot.links[1].visual->geometry->cylinder->length, 0.3);
  EXPECT_EQ(robot.links[2].visual->geometry->mesh->scale, (U::Vector{1.0, 1.0, 1.0}));
  EXPECT_EQ(*robot.links[3].visual->geometry->sphere->radius, 0.01);
  EXPECT_EQ(*robot.joints[0].dynamics->friction, 0.2);
  EXPECT_EQ(robot.joints[0].type, U::JointElement::JointType::CONTINUOUS);
  EXPECT_EQ(robot.joints.size(), 3u);  // the transmission's joint is no joint of the robot
}

TEST(UrdfFormatTest, NamesMatchIgnoringCaseAndValuesAsWritten) {
  // Names are spelled in changing case and still match. Of the two boxes the later one wins, so
  // the size ends as 4 5 6. The first size has extra spaces and a line break between its numbers,
  // which must not make the read fail. The text inside the mesh and the capsule element are passed
  // over.
  const U::Robot robot = read(R"(<ROBOT Name="r"><Link NAME="a"><Visual><GEOMETRY><Box SIZE=" 1  2
3 "/><box size="4 5 6"/><mesh filename="m.obj">text</mesh><capsule radius="1"/></GEOMETRY></Visual></Link>)"
                              R"(<joint name="j" type="planar"><axis/></joint><joint name="" type="fixed"/></ROBOT>)");
  EXPECT_EQ(robot.name, "r");
  const U::Geometry& g = *robot.links[0].visual->geometry;
  EXPECT_EQ(g.box->size, (U::Vector{4.0, 5.0, 6.0}));
  EXPECT_EQ(g.mesh->filename, "m.obj");
  EXPECT_FALSE(g.cylinder);
  // An axis element without xyz takes 1 0 0, while a joint without an axis element has no axis at
  // all. The translator treats the two cases differently.
  EXPECT_EQ(robot.joints[0].axis->xyz, (U::Vector{1.0, 0.0, 0.0}));
  // An empty name counts as present. An empty type, in contrast, is refused as missing in the
  // table below.
  EXPECT_EQ(robot.joints[1].name, "");
  EXPECT_FALSE(robot.joints[1].parent);
}

TEST(UrdfFormatTest, PrefixedNamesNeverMatchAndUndeclaredPrefixesAreNoError) {
  // xacro:include is no "include", and nothing declares the prefixes.
  const U::Robot robot = read(R"(<robot name="r" xmlns:xacro="http://www.ros.org/wiki/xacro"><xacro:include filename="x.xacro"/>)"
                              R"(<xacro:link name="fake"/><link name="a" foo:bar="1"><bar:visual/></link><baz:joint/></robot>)");
  // If xacro:link matched by its local name, there would be two links and the first would be fake.
  ASSERT_EQ(robot.links.size(), 1u);
  EXPECT_EQ(robot.links[0].name, "a");
  EXPECT_FALSE(robot.links[0].visual);
  EXPECT_TRUE(robot.joints.empty());
}

TEST(UrdfFormatTest, NumberFormsFollowTheirAdapters) {
  // What NaN means depends on the field. Mass and colour keep it as a number and the limit's lower
  // bound reads it as absent, while the table below has effort and a sphere's radius refused as
  // missing for it.
  const U::Robot robot = read(
      R"(<robot name="r"><link name="a"><inertial><mass value="NaN"/></inertial>)"
      R"(<visual><material name="m"><color rgba="nan inf -INF 1"/></material><geometry><sphere radius="inf"/></geometry></visual></link>)"
      R"(<joint name="j" type="revolute"><limit effort="-Infinity" velocity="1" lower="nan"/></joint></robot>)");
  EXPECT_TRUE(std::isnan(*robot.links[0].inertial->mass->value));
  const auto& rgba = *robot.links[0].visual->material->color->rgba;
  ASSERT_EQ(rgba.size(), 4u);
  EXPECT_TRUE(std::isnan(rgba[0]));
  EXPECT_EQ(rgba[1], INFINITY);
  EXPECT_EQ(rgba[2], -INFINITY);
  EXPECT_EQ(*robot.links[0].visual->geometry->sphere->radius, INFINITY);
  EXPECT_EQ(*robot.joints[0].limit->effort, -INFINITY);
  EXPECT_FALSE(robot.joints[0].limit->lower);
}

struct Refusal {
  const char* document;
  const char* message;  // the end of the error text
};

// An attribute whose value does not fit its type can be reported as missing: the type Revolute
// fails by its capital letter and " fixed" by its space. A number list of the wrong length gets a
// parse message instead. Messages spell elements as the schema does, so MATERIAL is reported as
// <material>. The last two rows, an external entity and an unclosed link, have an empty message:
// an error with a position is required, but its wording is left open.
constexpr Refusal kRefusals[] = {
    {R"(<robot/>)", R"(<robot> missing required attribute: "name")"},
    {R"(<robot><link name="a"/></robot>)", R"(<robot> missing required attribute: "name")"},
    {R"(<robots name="r"/>)", "Expected root element <robot> but found <robots>"},
    {R"(<robot name="r"><link/></robot>)", R"(<link> missing required attribute: "name")"},
    {R"(<robot name="r"><joint type="fixed"/></robot>)", R"(<joint> missing required attribute: "name")"},
    {R"(<robot name="r"><joint name="j"/></robot>)", R"(<joint> missing required attribute: "type")"},
    {R"(<robot name="r"><joint name="j" type="Revolute"/></robot>)", R"(<joint> missing required attribute: "type")"},
    {R"(<robot name="r"><joint name="j" type=" fixed"/></robot>)", R"(<joint> missing required attribute: "type")"},
    {R"(<robot name="r"><joint name="j" type=""/></robot>)", R"(<joint> missing required attribute: "type")"},
    {R"(<robot name="r"><joint name="j" type="fixed"><parent/></joint></robot>)",
     R"(<parent> missing required attribute: "link")"},
    {R"(<robot name="r"><joint name="j" type="fixed"><axis xyz="0 1"/></joint></robot>)",
     R"(Failed to parse attribute "xyz"="0 1": Value is expected to contain 3 numbers separated by whitespace)"},
    {R"(<robot name="r"><joint name="j" type="fixed"><origin xyz="0,0,1"/></joint></robot>)",
     "Value is expected to contain 3 numbers separated by whitespace"},
    {R"(<robot name="r"><joint name="j" type="fixed"><origin rpy=""/></joint></robot>)",
     "Value is expected to contain 3 numbers separated by whitespace"},
    {R"(<robot name="r"><joint name="j" type="fixed"><limit velocity="1"/></joint></robot>)",
     R"(<limit> missing required attribute: "effort")"},
    {R"(<robot name="r"><joint name="j" type="fixed"><limit effort="nan" velocity="1"/></joint></robot>)",
     R"(<limit> missing required attribute: "effort")"},
    {R"(<robot name="r"><joint name="j" type="fixed"><limit EFFORT="1"/></joint></robot>)",
     R"(<limit> missing required attribute: "velocity")"},
    {R"(<robot name="r"><link name="a"><inertial><mass/></inertial></link></robot>)",
     R"(<mass> missing required attribute: "value")"},
    {R"(<robot name="r"><link name="a"><visual><geometry><cylinder radius="1"/></geometry></visual></link></robot>)",
     R"(<cylinder> missing required attribute: "length")"},
    {R"(<robot name="r"><link name="a"><visual><geometry><Sphere RADIUS="nan"/></geometry></visual></link></robot>)",
     R"(<sphere> missing required attribute: "radius")"},
    {R"(<robot name="r"><link name="a"><visual><geometry><mesh scale="1 1 1"/></geometry></visual></link></robot>)",
     R"(<mesh> missing required attribute: "filename")"},
    {R"(<robot name="r"><link name="a"><visual><geometry><mesh filename="f" scale="1 1"/></geometry></visual></link></robot>)",
     "Value is expected to contain 3 numbers separated by whitespace"},
    {R"(<robot name="r"><MATERIAL/></robot>)", R"(<material> missing required attribute: "name")"},
    {R"(<robot name="r"><material name="m"><color/></material></robot>)", R"(<color> missing required attribute: "rgba")"},
    {R"(<robot name="r"><material name="m"><color rgba="red 0 0 1"/></material></robot>)",
     R"(Failed to parse attribute "rgba"="red 0 0 1": )"},
    {R"(<?xml version="1.0"?><!DOCTYPE robot [<!ENTITY e SYSTEM "file:///etc/hostname">]><robot name="&e;"/>)", ""},
    {R"(<robot name="r"><link name="a"></robot>)", ""},
};

TEST(UrdfFormatTest, RefusesWhatTheModelNeedsWithAPosition) {
  for (const Refusal& r : kRefusals) {
    const std::string failure = readFailure(r.document);
    // An accepted document gives an empty text and ends the whole test here. The expectations
    // below let the loop go on to the remaining rows.
    ASSERT_FALSE(failure.empty()) << r.document;
    // Starting at 0, rfind can match at the beginning alone, so this tests for a prefix.
    EXPECT_EQ(failure.rfind("ParseError at [row,col]:[", 0), 0u) << failure;
    const std::string expected = r.message;
    if (expected.empty()) continue;
    EXPECT_NE(failure.find(expected), std::string::npos) << r.document << "\n" << failure;
  }
}

TEST(UrdfFormatTest, ValuesCompareHashAndPrintByTheirFields) {
  U::Geometry::Box box;
  EXPECT_EQ(box.hashCode(), 59);
  box.size = U::Vector{1.0, 2.0, 3.0};
  EXPECT_EQ(box.toString(), "UrdfFormat.Geometry.Box(size=[1.0, 2.0, 3.0])");
  EXPECT_EQ(U::Geometry::Mesh().toString(), "UrdfFormat.Geometry.Mesh(filename=null, scale=[1.0, 1.0, 1.0])");
  U::MaterialElement steel;
  steel.name = "steel";
  steel.color.emplace().rgba = U::Vector{0.5, 0.5, 0.5, 1.0};
  EXPECT_EQ(steel.toString(),
            "UrdfFormat.MaterialElement(name=steel, color=UrdfFormat.MaterialElement.ColorElement(rgba=[0.5, 0.5, 0.5, "
            "1.0]), texture=null)");
  U::Origin a;
  U::Origin b;
  // The sign of zero counts: -0.0 == 0.0 holds for plain doubles, yet these two origins must
  // differ.
  b.xyz[0] = -0.0;
  EXPECT_FALSE(a == b);
  // NaN goes the other way: two NaNs of different sign and payload make equal origins, although ==
  // on doubles denies it. The zero is put back so that the NaNs are the one difference left, and
  // the hashes must agree because equal values need equal hashes.
  a.rpy[1] = std::nan("");
  b.xyz[0] = 0.0;
  b.rpy[1] = -std::nan("7");
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  U::Inertial::InertiaMatrix m;
  // Both values print with an exponent and at least one digit after the point: 1e-4 as 1.0E-4 and
  // 1.5e7 as 1.5E7.
  m.ixx = 1e-4;
  m.iyy = 1.5e7;
  EXPECT_EQ(m.toString(),
            "UrdfFormat.Inertial.InertiaMatrix(ixx=1.0E-4, ixy=null, ixz=null, iyy=1.5E7, iyz=null, izz=null)");
  U::JointElement j;
  j.type = U::JointElement::JointType::REVOLUTE;
  EXPECT_EQ(j.toString(),
            "UrdfFormat.JointElement(name=null, type=REVOLUTE, parent=null, child=null, origin=null, axis=null, "
            "limit=null, dynamics=null)");
  // Reading the file twice gives two separately built robots, so equality has to come from the
  // contents of the nested elements.
  const U::Robot first = readFixture("rich.urdf");
  const U::Robot second = readFixture("rich.urdf");
  EXPECT_TRUE(first == second);
  EXPECT_EQ(first.hashCode(), second.hashCode());
}

}  // namespace
}  // namespace vaxo::core::io::xml::urdf
