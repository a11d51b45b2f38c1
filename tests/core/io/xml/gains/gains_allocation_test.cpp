// What reading a gains file allocates, counted (every operator new of the
// process): counts, unlike times, are the same on a loaded machine, under
// an emulator and under a sanitizer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "allocation_counter.hpp"
#include "core/io/xml/gains/group_gain_reader.hpp"

namespace vaxo::core::io::xml::gains {
namespace {

using ::vaxo::testing::allocationsDuring;

std::string withVector(int entries) {
  std::string xml = "<gains><position><kp>";
  for (int i = 0; i < entries; ++i) xml.append(i == 0 ? "1" : " 1");
  return xml + "</kp></position></gains>";
}

std::string withAttributes(int count) {
  std::string attributes;
  for (int i = 0; i < count; ++i) attributes += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
  return "<gains><position" + attributes + "><kp>1 2</kp></position></gains>";
}

// 200,000 entries are counted and kept as numbers: the reader's vectors
// grow by doubling, and a module's message is made only when it is asked
// for (one message per entry made 200,000 and more).
TEST(GainsAllocationTest, AHugeVectorCostsItsNumbersNotAMessagePerEntry) {
  const std::string xml = withVector(200000);
  XmlDocument document = XmlDocumentUtils::createDocumentBuilder().parse(std::string_view(xml));
  std::size_t modules = 0;
  const std::uint64_t reading = allocationsDuring([&] { modules = GroupGainReader(document).size(); });
  EXPECT_EQ(modules, 200000u);
  EXPECT_GT(reading, 0u);
  EXPECT_LT(reading, 100u) << reading;

  XmlDocument again = XmlDocumentUtils::createDocumentBuilder().parse(std::string_view(xml));
  const GroupGainReader reader(again);
  const std::uint64_t one = allocationsDuring([&] { EXPECT_NE(reader.getCommand(199999), nullptr); });
  const std::uint64_t small = allocationsDuring([&] {
    XmlDocument tiny = XmlDocumentUtils::createDocumentBuilder().parse(std::string_view(withVector(1)));
    EXPECT_NE(GroupGainReader(tiny).getCommand(0), nullptr);
  });
  // One module's command costs what a whole one-module file costs, at most.
  EXPECT_GT(one, 0u);
  EXPECT_LE(one, small) << one << " for one command, " << small << " for a file of one module";
}

// The tree keeps no attribute and the pull reader hands out none, so a
// hundred times more of them on one element cost the parse no allocation
// of its own more (expat's own memory is its parse).
TEST(GainsAllocationTest, AttributesCostTheTreeNoAllocation) {
  const std::string few = withAttributes(1000);
  const std::string many = withAttributes(100000);
  const auto parse = [](const std::string& xml) {
    return allocationsDuring([&] {
      XmlDocument document = XmlDocumentUtils::createDocumentBuilder().parse(std::string_view(xml));
      EXPECT_EQ(GroupGainReader(document).size(), 2u);
    });
  };
  const std::uint64_t forFew = parse(few);
  const std::uint64_t forMany = parse(many);
  EXPECT_GT(forFew, 0u);
  EXPECT_EQ(forMany, forFew);
}

}  // namespace
}  // namespace vaxo::core::io::xml::gains
