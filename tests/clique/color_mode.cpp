/*
 * Forces the colour switch of a test binary through the clique.color property, with the mode
 * chosen at build time by VAXO_CLIQUE_TEST_COLOR.
 */
#include "color_mode.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "clique/internal/utils/ansi_detector.hpp"
#include "util/process_properties.hpp"

namespace vaxo::clique::testing {
namespace {

constexpr bool kColorOn = VAXO_CLIQUE_TEST_COLOR != 0;

class ColorModeEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    // NO_COLOR would win over the property in the colour-on binary.
    unsetenv("NO_COLOR");
    vaxo::util::ProcessProperties::set("clique.color", kColorOn ? "always" : "never");
  }
};

// Registered during static initialisation, so SetUp runs before the first test. GoogleTest takes
// ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ColorModeEnvironment);

TEST(ColorModeTest, SwitchFollowsTheForcedModeAndStaysFixed) {
  EXPECT_EQ(internal::utils::AnsiDetector::ansiEnabled(), kColorOn);
  // The property now says the opposite: autoDetect follows it, while ansiEnabled must keep its
  // first answer.
  vaxo::util::ProcessProperties::set("clique.color", kColorOn ? "never" : "always");
  EXPECT_EQ(internal::utils::AnsiDetector::autoDetect(), !kColorOn);
  EXPECT_EQ(internal::utils::AnsiDetector::ansiEnabled(), kColorOn);
  vaxo::util::ProcessProperties::set("clique.color", kColorOn ? "always" : "never");
}

}  // namespace

bool colorOn() { return kColorOn; }

}  // namespace vaxo::clique::testing
