// The group safety-parameters document, as tables of its documented cases.

#include "core/io/xml/safety/safety_params_format.hpp"

#include <gtest/gtest.h>

#include "temp_directory.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace vaxo::core::io::xml::safety {
namespace {

using util::XmlPullReader;
using util::XmlStreamError;
using util::XSchemaBase;
using Format = SafetyParamsFormat;
using Mode = Format::MotionStopStrategy;
using Limit = Format::PositionLimitStrategy;

Format::GroupSafetyParams read(std::string_view text) {
  XmlPullReader reader(text);
  return XSchemaBase::readXml(Format::GroupSafetyParams::schema(), reader);
}

// Catches std::exception because bad labels and bad numbers inside a vector are reported without a
// position, and the tables list those messages too.
std::string errorOf(std::string_view text) {
  try {
    read(text);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

TEST(SafetyParamsFormatTest, AnEmptyRootHasTheDefaultsAndNoModules) {
  const auto params = read("<group_safety/>");
  EXPECT_EQ(params.version, "1.0.0");
  // -1 says that no vector is present at all, which is not the same as 0 for a vector that is
  // present but empty.
  EXPECT_EQ(params.getNumDevices(), -1);
  EXPECT_FALSE(params.velocity);
  // The version is kept as plain text, blanks included, and is not checked for form.
  EXPECT_EQ(read("<group_safety version=' not a version '/>").version, " not a version ");
}

TEST(SafetyParamsFormatTest, VectorsTakeNumbersAndLabels) {
  // The vectors have different lengths, which reading accepts. In a strategy list 'nan' is a label
  // of its own and stands for None, and 'spring' maps to DampedSpring.
  const auto params = read(
      "<GROUP_SAFETY><mstop><strategy>motor_off nan disabled</strategy></mstop>"
      "<position><limit_strategy>spring motor_hold</limit_strategy><MIN_LIMIT>1</MIN_LIMIT></position>"
      "<velocity><min_limit unit='ignored'>1.5  -2\n\tnan INF -infinity </min_limit></velocity></GROUP_SAFETY>");
  EXPECT_EQ(params.mStop->strategy, (std::vector<Mode>{Mode::MotorOff, Mode::None, Mode::Disabled}));
  EXPECT_EQ(params.position->strategy, (std::vector<Limit>{Limit::DampedSpring, Limit::MotorHold}));
  EXPECT_EQ(params.position->minLimit, std::vector<double>{1});
  // The unit attribute is accepted without effect, although <mstop> refuses an attribute it does
  // not know. Blanks, line breaks and tabs all separate values.
  const std::vector<double>& v = *params.velocity->minLimit;
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[0], 1.5);
  EXPECT_EQ(v[1], -2);
  // Within a vector the lower-case 'nan' is a real entry. Dropping it would shift the later values
  // to the wrong module.
  EXPECT_TRUE(std::isnan(v[2]));
  EXPECT_EQ(v[3], std::numeric_limits<double>::infinity());
  EXPECT_EQ(v[4], -std::numeric_limits<double>::infinity());
  // The longest vector wins: velocity has 5 entries against 3 for mstop, 2 for the position
  // strategy and 1 for its limit.
  EXPECT_EQ(params.getNumDevices(), 5);
}

TEST(SafetyParamsFormatTest, AFileInASingleByteEncodingIsReadFromItsDeclaration) {
  // 0x80 is the euro sign in windows-1252; the version text keeps e acute.
  const testing::TempDirectory dir;
  const std::filesystem::path file = dir.path() / "safety.xml";
  // The bytes are written raw, so the file is not valid UTF-8 and reads correctly only if the
  // declared encoding is applied. The temporary stream closes at the end of the statement, before
  // the file is read.
  std::ofstream(file, std::ios::binary) << "<?xml version='1.0' encoding='windows-1252'?>\n<!-- \x80 -->\n"
                                           "<group_safety version='caf\xE9'><mstop><strategy>motor_off</strategy>"
                                           "</mstop></group_safety>";
  const auto params = XSchemaBase::readXml(Format::GroupSafetyParams::schema(), file);
  // The single byte E9 has become the two bytes C3 A9, as text is held in UTF-8 after reading.
  EXPECT_EQ(params.version, "caf\xC3\xA9");
  EXPECT_EQ(params.getNumDevices(), 1);
  // Nothing but a prolog, and a second root of the schema's tag.
  const std::pair<const char*, const char*> texts[] = {
      {"<?xml version='1.0'?>\n<!-- none -->", "No root element found"},
      {"<group_safety/><group_safety/>", "ParseError at [row,col]:[1,16]\nMessage: Duplicate root element found"},
  };
  // The first text has no element to point at, so its message carries no position. In the second,
  // <group_safety/> takes 15 characters and the extra root begins at column 16.
  for (const auto& [text, message] : texts) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    try {
      XSchemaBase::readXml(Format::GroupSafetyParams::schema(), file);
      ADD_FAILURE() << text;
    } catch (const XmlStreamError& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
}

TEST(SafetyParamsFormatTest, CountsTheLongestPresentVector) {
  struct Case {
    const char* body;
    std::int32_t count;
  };
  // An empty element gives a present vector of length 0, hence 0 and not -1. In the last row the
  // second effort replaces the first, so its single value counts and the earlier pair does not.
  const Case cases[] = {
      {"<velocity><min_limit/></velocity>", 0},
      {"<velocity><min_limit>1 2 3</min_limit></velocity><position><limit_strategy>spring nan</limit_strategy>"
       "</position><mstop><strategy>disabled</strategy></mstop>",
       3},
      {"<effort><max_limit>1 2</max_limit></effort><effort><min_limit>1</min_limit></effort>", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read("<group_safety>" + std::string(c.body) + "</group_safety>").getNumDevices(), c.count) << c.body;
  }
}

TEST(SafetyParamsFormatTest, TheLastChildElementReplacesTheEarlierWhole) {
  const auto params = read(
      "<group_safety><velocity><min_limit>1</min_limit><max_limit>2</max_limit></velocity>"
      "<velocity><max_limit>3</max_limit></velocity></group_safety>");
  // The first velocity had a min_limit, but the two elements are not merged, so it is gone.
  EXPECT_FALSE(params.velocity->minLimit);
  EXPECT_EQ(params.velocity->maxLimit, std::vector<double>{3});
}

TEST(SafetyParamsFormatTest, RefusesWhatTheFormatDoesNotName) {
  struct Case {
    const char* document;
    const char* message;
  };
  // <group_safety> takes 14 characters, so a child starts at column 15 and a grandchild inside
  // <velocity> at 25. Labels must match exactly: DampedSpring is the enumerator, not its label,
  // and Disabled has the wrong case. Unlike an enum attribute in the motor-driver format, an
  // unknown label here is an error.
  const Case cases[] = {
      {"<group_safety><velocity><limit_strategy>spring</limit_strategy></velocity></group_safety>",
       "ParseError at [row,col]:[1,25]\nMessage: Encountered unknown nested element inside <velocity>: <limit_strategy>"},
      {"<group_safety><limit/></group_safety>",
       "ParseError at [row,col]:[1,15]\nMessage: Encountered unknown nested element inside <group_safety>: <limit>"},
      {"<group_safety><mstop x='1'/></group_safety>",
       "ParseError at [row,col]:[1,15]\nMessage: Unknown attribute for <mstop>: \"x\""},
      {"<group_safety name='g'/>", "ParseError at [row,col]:[1,1]\nMessage: Unknown attribute for <group_safety>: \"name\""},
      {"<group_safety><position><limit_strategy>spring DampedSpring</limit_strategy></position></group_safety>",
       "Unknown enum label: DampedSpring"},
      {"<group_safety><mstop><strategy>Disabled</strategy></mstop></group_safety>", "Unknown enum label: Disabled"},
      {"<group_safety><effort><min_limit>1,5</min_limit></effort></group_safety>", "For input string: \"1,5\""},
      {"<group_safety><effort><min_limit>1<b/></min_limit></effort></group_safety>",
       "ParseError at [row,col]:[1,35]\nMessage: Expected text only inside <min_limit> but found the element <b>"},
      {"<safety/>", "ParseError at [row,col]:[1,1]\nMessage: Expected root element <group_safety> but found <safety>"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.document), c.message) << c.document;
}

TEST(SafetyParamsFormatTest, RecordsCompareHashAndPrintByValue) {
  // NaN entries are equal whichever way they were spelled, and the hashes must agree with that.
  const auto a = read("<group_safety><velocity><min_limit>NaN 1</min_limit></velocity></group_safety>");
  const auto b = read("<group_safety><velocity><min_limit>nan 1</min_limit></velocity></group_safety>");
  EXPECT_TRUE(a.equals(b));
  EXPECT_EQ(a.hashCode(), b.hashCode());
  EXPECT_FALSE(a.equals(read("<group_safety/>")));
  // Strategies print their display text. That of None is empty, which leaves nothing after the
  // comma.
  EXPECT_EQ(read("<group_safety><mstop><strategy>motor_hold nan</strategy></mstop></group_safety>").mStop->toString(),
            "SafetyParamsFormat.Mstop(strategy=[Motor Hold, ])");
  EXPECT_EQ(a.velocity->toString(), "SafetyParamsFormat.Limits(minLimit=[NaN, 1], maxLimit=null)");
}

// A group whose element holds no vector is kept apart from an absent one:
// a sender refuses an mstop without strategy.
TEST(SafetyParamsFormatTest, AGroupWithoutVectorsDiffersFromAnAbsentOne) {
  const auto empty = read("<group_safety><mstop/><effort></effort></group_safety>");
  // Stops the test here if the group is missing, since the next line dereferences it.
  ASSERT_TRUE(empty.mStop);
  EXPECT_FALSE(empty.mStop->strategy);
  ASSERT_TRUE(empty.effort);
  EXPECT_FALSE(empty.position);
  // Both groups are present, yet the count is -1: only vectors count, not the elements around
  // them.
  EXPECT_EQ(empty.getNumDevices(), -1);
  const auto none = read("<group_safety/>");
  EXPECT_FALSE(empty.equals(none));
  EXPECT_NE(empty.hashCode(), none.hashCode());
  EXPECT_EQ(none.toString(),
            "SafetyParamsFormat.GroupSafetyParams(version=1.0.0, mStop=null, position=null, velocity=null, effort=null)");
}

}  // namespace
}  // namespace vaxo::core::io::xml::safety
