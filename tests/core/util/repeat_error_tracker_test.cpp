/*
 * Checks how failure texts are grouped into kinds and how many of them get through. Texts that
 * differ only in their numbers share a kind; FailureKinds bounds both the variants of a kind and
 * the number of kinds, so a flood of one failure cannot crowd out another. The last test puts such
 * a flood through RepeatErrorTracker and reads what reaches stderr.
 */
#include "core/util/repeat_error_tracker.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vaxo::core::util {
namespace {

// Each run of digits becomes one #, whatever its length, while a minus sign stays as text.
TEST(FailureKindsTest, NumbersMakeVariantsOfOneKind) {
  const std::pair<const char*, const char*> cases[] = {
      {"SubAddress out of range: 16384", "SubAddress out of range: #"},
      {"SubAddress out of range: -5", "SubAddress out of range: -#"},
      {"[0] Message too large for a frame: 70000 bytes\n", "[#] Message too large for a frame: # bytes\n"},
      {"12ab345", "#ab#"},
      {"no numbers", "no numbers"},
      {"", ""},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(FailureKinds::kindOf(text), kind) << text;
}

TEST(FailureKindsTest, AFloodOfOneKindLeavesRoomForEveryOtherKind) {
  FailureKinds kinds;
  std::size_t admitted = 0;
  for (int n = 0; n < 5000; ++n) admitted += kinds.admit("SubAddress out of range: " + std::to_string(n)) ? 1U : 0U;
  EXPECT_EQ(admitted, FailureKinds::kMaxVariants) << "one kind is bounded";
  EXPECT_FALSE(kinds.admit("SubAddress out of range: 3")) << "an admitted text is not admitted again";
  EXPECT_TRUE(kinds.admit("missing offset in high res position"));
  EXPECT_FALSE(kinds.admit("missing offset in high res position"));
  EXPECT_TRUE(kinds.admit("Message too large for a frame: 70000 bytes"));
  // Other kinds, up to the bound of kinds, each still get in.
  std::size_t newKinds = 2;
  // The numbers collapse to #, so the counts of a's and z's keep the kinds apart: k = 27 gives
  // "kind aa1zz", of kind "kind aa#zz".
  for (int k = 0; k < 3000; ++k) {
    newKinds += kinds.admit("kind " + std::string(static_cast<std::size_t>(k % 26 + 1), 'a') + std::to_string(k / 26) +
                            std::string(static_cast<std::size_t>(k / 26 + 1), 'z'))
                    ? 1U
                    : 0U;
  }
  EXPECT_EQ(newKinds + 1, FailureKinds::kMaxKinds) << "the flooded kind, the two others and the rest";
  EXPECT_FALSE(kinds.admit("yet another kind"));
  EXPECT_TRUE(kinds.admit("Message too large for a frame: 70001 bytes")) << "a known kind still has room";
}

TEST(RepeatErrorTrackerTest, AFloodOfOneFailureDoesNotHideANewOne) {
  RepeatErrorTracker tracker;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3000; ++i) tracker.println("Dropped a datagram", std::runtime_error(std::to_string(i)));
  EXPECT_TRUE(tracker.println("Dropped a datagram", std::runtime_error("missing offset in high res position")));
  const std::string printed = testing::internal::GetCapturedStderr();
  // Compares only the end, because lines printed during the flood are captured too.
  EXPECT_TRUE(printed.ends_with("Dropped a datagram (missing offset in high res position)\n"));
}

}  // namespace
}  // namespace vaxo::core::util
