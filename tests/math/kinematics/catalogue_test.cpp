/*
 * Checks the fixed tables of actuators, brackets, links, mechanical interfaces and assets against
 * an outside reference and against each other. Geometry is compared by bit pattern:
 * readReference() loads the expected rows by name, and expectBits() holds one Transform against
 * one row. The other tests go through values(), of() and valueOf(), and many of them compare
 * addresses, because two lookups of an entry must meet at the same object. The tests keep no state
 * between them, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "math/kinematics/asset.hpp"
#include "math/kinematics/bodies/actuator.hpp"
#include "math/kinematics/bodies/bracket.hpp"
#include "math/kinematics/bodies/link.hpp"
#include "math/kinematics/bodies/mechanical_interface.hpp"

namespace vaxo::math::kinematics {
namespace {

using bodies::Actuator;
using bodies::Bracket;
using bodies::Link;
using bodies::MechanicalInterface;
using data::Transform;

// name -> twelve bit patterns, computed by tests/data/catalogue_frames.java
// with Java's StrictMath.
std::map<std::string, std::vector<std::uint64_t>> readReference() {
  // A data file that cannot be opened raises nothing here: getline fails at once and the map comes
  // back empty, which the row count asserted by the caller then catches.
  std::ifstream in(std::string(VAXO_TEST_DATA) + "/catalogue_frames.tsv");
  std::map<std::string, std::vector<std::uint64_t>> rows;
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    std::string name;
    fields >> name;
    std::vector<std::uint64_t> values(12);
    // Fields are parsed as base 16. If a line has fewer than twelve, or one that does not parse,
    // the stream stays failed, the values not reached keep the zero they were created with, and
    // the check below reports the line.
    for (auto& v : values) fields >> std::hex >> v;
    if (!fields) ADD_FAILURE() << "unreadable line: " << text;
    // A repeated name replaces the earlier row, so a duplicate in the file shows up as a row count
    // that is too small.
    rows[name] = values;
  }
  return rows;
}

// Comparing doubles with == would accept -0.0 for 0.0 and reject a NaN against itself; comparing
// the 64-bit patterns does neither. A failed ASSERT leaves only this helper, so the calling loop
// goes on to its next transform.
void expectBits(const Transform& t, const std::vector<std::uint64_t>& expected, const std::string& name) {
  ASSERT_EQ(expected.size(), 12u) << name;
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(t.values()[i]), expected[i]) << name << " value " << i << " = " << t.values()[i];
  }
}

TEST(CatalogueTest, AlignmentsAndFramesMatchTheirReferenceBitForBit) {
  const auto reference = readReference();
  // 47 asset rows and 16 frame rows make 63. With a wrong count the test stops here, before the
  // lookups below, where at() throws for a name that has no row.
  ASSERT_EQ(reference.size(), 47u + 16u);
  for (const Asset* asset : Asset::values()) {
    expectBits(asset->alignment(), reference.at("asset." + std::string(asset->name())), std::string(asset->name()));
  }
  // The index into this array is cast to a Frames::Id, so the names must stand in the order of
  // that enumeration. Index 3, for example, is compared with the row "frame.K7_OUTPUT".
  constexpr const char* kFrames[] = {"K4_COM", "K4_OUTPUT", "K7_COM",  "K7_OUTPUT",  "M7_COM",  "M7_OUTPUT",
                                     "P4_COM", "P4_OUTPUT", "P7_COM",  "P7_OUTPUT",  "M27_COM", "M27_OUTPUT",
                                     "P27_COM", "P27_OUTPUT", "W27_COM", "W27_OUTPUT"};
  for (std::size_t i = 0; i < std::size(kFrames); ++i) {
    expectBits(Actuator::Frames::get(static_cast<Actuator::Frames::Id>(i)), reference.at(std::string("frame.") + kFrames[i]),
               kFrames[i]);
  }
}

TEST(CatalogueTest, TablesHaveTheirCountsOrdinalsAndEnds) {
  EXPECT_EQ(MechanicalInterface::values().size(), 16u);
  EXPECT_EQ(Actuator::values().size(), 24u);
  EXPECT_EQ(Bracket::values().size(), 18u);
  EXPECT_EQ(Link::values().size(), 5u);
  EXPECT_EQ(Asset::values().size(), 47u);
  // The end names and the two ordinals below catch a reordering that leaves the counts unchanged.
  EXPECT_EQ(Actuator::values().front()->name(), "K4_1");
  EXPECT_EQ(Actuator::values().back()->name(), "W27_140");
  EXPECT_EQ(Asset::values().front()->name(), "Part00");
  EXPECT_EQ(Asset::values().back()->name(), "Phone");
  EXPECT_EQ(Asset::of(Asset::K4).ordinal(), 39);
  EXPECT_EQ(Asset::of(Asset::Gripper).ordinal(), 10);
  // Ordinal is the position in every table.
  auto checkOrdinals = [](const auto& all) {
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]->ordinal(), static_cast<int>(i));
  };
  checkOrdinals(MechanicalInterface::values());
  checkOrdinals(Actuator::values());
  checkOrdinals(Bracket::values());
  checkOrdinals(Link::values());
  checkOrdinals(Asset::values());
  // A returned list is a copy.
  auto first = Actuator::values();
  // Slot 0 now points to the second actuator, K4_4. If the list were shared with the table, the
  // fresh call below would give that name instead of K4_1.
  first[0] = first[1];
  EXPECT_EQ(Actuator::values()[0]->name(), "K4_1");
}

TEST(CatalogueTest, ActuatorLabelsAreDisplayNamesWithAHyphen) {
  const char* kLabels[] = {"K4-1",  "K4-4",  "K4-9",   "K7-3",   "K7-9",   "K7-16",  "M7-3",   "M7-9",
                           "M7-16", "P4-1",  "P4-4",   "P4-9",   "P7-3",   "P7-9",   "P7-16",  "M27-8",
                           "M27-20", "M27-40", "P27-8", "P27-20", "P27-40", "W27-45", "W27-90", "W27-140"};
  const auto all = Actuator::values();
  // Labels are matched by position, so a new actuator needs its label at the same place in the
  // array; with fewer labels than actuators this loop would read past the end.
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i]->displayName(), kLabels[i]);
    std::string expected(all[i]->name());
    // Turns W27_140 into W27-140. Only the first underscore is replaced, and the name must contain
    // one: find() would otherwise return npos, which is no valid index.
    expected[expected.find('_')] = '-';
    EXPECT_EQ(all[i]->displayName(), expected);
  }
}

TEST(CatalogueTest, SeriesShareFramesInterfacesAndAssets) {
  const Actuator& k41 = Actuator::of(Actuator::K4_1);
  // These compare pointers, so they ask whether two actuators use the very same Transform object,
  // not whether the numbers agree.
  EXPECT_EQ(k41.specs().outputFrame, Actuator::of(Actuator::K4_4).specs().outputFrame);
  EXPECT_EQ(k41.specs().outputFrame, Actuator::of(Actuator::K4_9).specs().outputFrame);
  EXPECT_NE(k41.specs().outputFrame, Actuator::of(Actuator::K7_3).specs().outputFrame);
  // Column 3 holds the translation, so this is the offset along the third axis. EXPECT_EQ allows
  // no tolerance on doubles: the literal must round to exactly the stored value.
  EXPECT_EQ(k41.specs().outputFrame->get(2, 3), 0.03105);
  EXPECT_EQ(k41.specs().comFrame->get(0, 3), -0.014200000092387199);
  EXPECT_EQ(k41.specs().comFrame->get(2, 3), 0.016499999910593033);
  EXPECT_EQ(k41.specs().asset, &Asset::of(Asset::K4));
  const auto& p41 = Actuator::of(Actuator::P4_1).specs();
  EXPECT_EQ(p41.inputInterface->name(), "M7_ActuatorHousing_A");
  EXPECT_EQ(p41.outputInterface->name(), "M7_ActuatorOutput_A");
  const auto& w2790 = Actuator::of(Actuator::W27_90).specs();
  EXPECT_EQ(w2790.inputInterface->name(), "W27_A");
  EXPECT_EQ(w2790.outputInterface->name(), "W27_B");
  EXPECT_EQ(Actuator::of(Actuator::P27_8).specs().asset->name(), "P27");
}

TEST(CatalogueTest, OnlyW27OutputsMateWithAnotherActuatorsInput) {
  for (const Actuator* a : Actuator::values()) {
    const auto& s = a->specs();
    const bool w27 = s.asset == &Asset::of(Asset::W27);
    // The expected result is the flag itself, so one line checks both cases. W27_B mates with
    // W27_A because they are two sides of one interface; in the other series the output and the
    // housing belong to different interfaces.
    EXPECT_EQ(s.outputInterface->isCompatible(*s.inputInterface), w27) << a->name();
    // An interface must not mate with its own side, and this holds for the W27 outputs as well.
    EXPECT_FALSE(s.outputInterface->isCompatible(*s.outputInterface)) << a->name();
  }
}

struct Compatibility {
  MechanicalInterface::Ordinal a;
  MechanicalInterface::Ordinal b;
  bool compatible;
};

// The pairs cover both argument orders, the same side twice, output against housing, and two
// different series. ANY mates even with NONE, while NONE mates with nothing but ANY, not even with
// itself.
constexpr Compatibility kCompatibility[] = {
    {MechanicalInterface::K_ActuatorOutput_A, MechanicalInterface::K_ActuatorOutput_B, true},
    {MechanicalInterface::K_ActuatorOutput_B, MechanicalInterface::K_ActuatorOutput_A, true},
    {MechanicalInterface::K_ActuatorOutput_A, MechanicalInterface::K_ActuatorOutput_A, false},
    {MechanicalInterface::K_ActuatorOutput_A, MechanicalInterface::K_ActuatorHousing_B, false},
    {MechanicalInterface::K_ActuatorOutput_A, MechanicalInterface::M7_ActuatorOutput_B, false},
    {MechanicalInterface::ANY, MechanicalInterface::NONE, true},
    {MechanicalInterface::NONE, MechanicalInterface::ANY, true},
    {MechanicalInterface::ANY, MechanicalInterface::ANY, true},
    {MechanicalInterface::NONE, MechanicalInterface::NONE, false},
    {MechanicalInterface::NONE, MechanicalInterface::W27_A, false},
};

TEST(CatalogueTest, InterfacesMateOnlyWithTheirOtherSide) {
  for (const Compatibility& c : kCompatibility) {
    EXPECT_EQ(MechanicalInterface::of(c.a).isCompatible(MechanicalInterface::of(c.b)), c.compatible)
        << MechanicalInterface::of(c.a).name() << " " << MechanicalInterface::of(c.b).name();
  }
  for (const MechanicalInterface* x : MechanicalInterface::values()) {
    // Asking for no reversal must return the object itself, and this is checked for ANY and NONE
    // too, before the entries without another side are skipped.
    EXPECT_EQ(&x->reversed(false), x);
    // reversed(true) throws for ANY and NONE, so the loop depends on both having ordinals no
    // greater than that of NONE.
    if (x->ordinal() <= MechanicalInterface::NONE) continue;
    EXPECT_TRUE(x->isCompatible(x->reversed(true))) << x->name();
    // Reversing twice must lead back to the same object, which proves that the sides are paired
    // one to one.
    EXPECT_EQ(&x->reversed(true).reversed(true), x);
  }
  EXPECT_EQ(MechanicalInterface::of(MechanicalInterface::M27_ActuatorHousing_B).reversed(true).name(),
            "M27_ActuatorHousing_A");
  // EXPECT_THROW looks only at the type, so the message is checked by hand; ADD_FAILURE covers the
  // case where nothing is thrown.
  try {
    (void)MechanicalInterface::of(MechanicalInterface::NONE).reversed(true);
    ADD_FAILURE() << "NONE reversed";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Irreversible mechanical interface: NONE");
  }
  EXPECT_THROW((void)MechanicalInterface::of(MechanicalInterface::ANY).reversed(true), std::logic_error);
}

TEST(CatalogueTest, BracketsAndLinksCarryTheirLabels) {
  for (const Bracket* b : Bracket::values()) EXPECT_EQ(b->label(), b->name());
  const Bracket& m7 = Bracket::of(Bracket::M7HeavyLeftOutside);
  EXPECT_EQ(m7.mounting(), Bracket::BracketMounting::LEFT_OUTSIDE);
  EXPECT_EQ(m7.series(), Bracket::BracketSeries::M7);
  EXPECT_EQ(m7.asset().name(), "M7HeavyBracket_Outside_Flip");
  EXPECT_EQ(Bracket::of(Bracket::M7HeavyRightInside).asset().name(), "M7HeavyBracket_Inside_Flip");
  EXPECT_EQ(Link::of(Link::K4_8).label(), "K4");
  EXPECT_EQ(Link::of(Link::M27_M7).label(), "M27-M7");
  std::set<std::string_view> labels;
  for (const Link* l : Link::values()) labels.insert(l->label());
  // The set drops duplicates, so finding five labels for five links also shows that no two links
  // share one.
  EXPECT_EQ(labels, (std::set<std::string_view>{"K4", "M7", "M27", "M27-M7", "W27"}));
}

TEST(CatalogueTest, MeshFilesAreSharedOnlyByTheTwoTurnedPairs) {
  // The keys are views, so the text behind meshFile() must outlive this map.
  std::map<std::string_view, int> uses;
  for (const Asset* a : Asset::values()) {
    EXPECT_TRUE(a->meshFile().ends_with(".obj")) << a->name();
    EXPECT_EQ(a->meshFile().find('/'), std::string_view::npos);
    ++uses[a->meshFile()];
  }
  // 47 assets with 45 distinct files leave exactly two repeats. The two equalities below account
  // for both, so no other assets can share a file.
  EXPECT_EQ(uses.size(), 45u);
  EXPECT_EQ(Asset::of(Asset::M7LightBracket_Left).meshFile(), Asset::of(Asset::M7LightBracket_Right).meshFile());
  EXPECT_EQ(Asset::of(Asset::LightRightAngleBracket_55_Left).meshFile(),
            Asset::of(Asset::LightRightAngleBracket_55_Right).meshFile());
  EXPECT_NE(Asset::of(Asset::M7HeavyBracket_Inside).meshFile(), Asset::of(Asset::M7HeavyBracket_Inside_Flip).meshFile());
}

TEST(CatalogueTest, AlignmentsFollowTheirRecipes) {
  for (const Asset* a : Asset::values()) {
    const Transform& t = a->alignment();
    // This is the one alignment with an offset; its 0.0575 along the third axis is checked after
    // the loop.
    if (a->ordinal() == Asset::M27) continue;
    EXPECT_EQ(t.get(0, 3), 0.0);
    EXPECT_EQ(t.get(1, 3), 0.0);
    EXPECT_EQ(t.get(2, 3), 0.0) << a->name();
  }
  const Transform& m27 = Asset::of(Asset::M27).alignment();
  EXPECT_EQ(m27.get(2, 3), 0.0575);
  // This is the cosine of pi/2 in double precision. It is not zero because pi/2 itself is rounded,
  // and replacing it by a clean 0 would fail here and in the bitwise test.
  EXPECT_EQ(m27.get(1, 1), 6.123233995736766e-17);
  const auto& rxHalf = Asset::of(Asset::OutputInlineAdapter_55).alignment().values();
  EXPECT_EQ(Asset::of(Asset::P27).alignment().values(), rxHalf);
  EXPECT_EQ(Asset::of(Asset::Phone).alignment().values(), rxHalf);
  const auto& rxMinusHalf = Asset::of(Asset::InputTubeAdapter_Size_55).alignment().values();
  EXPECT_EQ(Asset::of(Asset::InputTubeAdapter_Size_55_To_Size_35).alignment().values(), rxMinusHalf);
  EXPECT_EQ(Asset::of(Asset::InputInlineAdapter_55).alignment().values(), rxMinusHalf);
  // Four decimals hide residues as small as 6.1e-17 but keep the sign, which is why some entries
  // read -0.0000.
  EXPECT_EQ(Asset::of(Asset::HeavyRightAngleBracket_Inside_55_Right).alignment().toString(),
            "Transform = [\n"
            "    -1.0000, -0.0000, 0.0000, 0.0000,\n"
            "    0.0000, -0.0000, 1.0000, 0.0000,\n"
            "    0.0000, 1.0000, 0.0000, 0.0000,\n"
            "    0.0000, 0.0000, 0.0000, 1.0000 ]\n");
  EXPECT_EQ(Asset::SELECTION().size(), 12u);
  EXPECT_EQ(Asset::SELECTION()[4]->name(), "K4");
  EXPECT_EQ(Asset::SELECTION()[11]->name(), "Gripper");
}

TEST(CatalogueTest, ValueOfTakesConstantNamesOnly) {
  // Comparing addresses shows that valueOf() finds the table's own entry and does not build an
  // equal one.
  EXPECT_EQ(&Actuator::valueOf("K4_1"), &Actuator::of(Actuator::K4_1));
  EXPECT_EQ(&Link::valueOf("K4_8"), &Link::of(Link::K4_8));
  EXPECT_EQ(&Bracket::valueOf("M27LightLeft"), &Bracket::of(Bracket::M27LightLeft));
  EXPECT_EQ(&Asset::valueOf("Phone"), &Asset::of(Asset::Phone));
  EXPECT_EQ(&MechanicalInterface::valueOf("W27_B"), &MechanicalInterface::of(MechanicalInterface::W27_B));
  try {
    (void)Actuator::valueOf("K4-1");
    ADD_FAILURE() << "label taken as a name";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "No enum constant vaxo.math.kinematics.bodies.Actuator.K4-1");
  }
  // "K4" is the label of the link K4_8, not its constant name; the next line shows that case
  // matters too.
  EXPECT_THROW((void)Link::valueOf("K4"), std::invalid_argument);
  EXPECT_THROW((void)Asset::valueOf("phone"), std::invalid_argument);
}

TEST(CatalogueTest, ConcurrentFirstUseBuildsOneTable) {
  // Run first in its own process to matter; here it shows the tables are
  // one set of objects whichever thread asks.
  std::vector<const Transform*> seen(8);
  std::vector<std::jthread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&seen, i] { seen[i] = Actuator::of(Actuator::W27_45).specs().comFrame; });
  }
  // Destroying a jthread joins it, so after this line the writes are finished and the results can
  // be read.
  threads.clear();
  for (const Transform* t : seen) EXPECT_EQ(t, seen[0]);
}

}  // namespace
}  // namespace vaxo::math::kinematics
