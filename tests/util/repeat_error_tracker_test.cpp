/*
 * Checks how repeated failure reports are held back. FailureKinds groups texts that differ in
 * their numbers, admits a bounded number of distinct texts per kind and a bounded number of kinds,
 * and counts what it refuses for lack of room. RepeatErrorTracker puts this behind println, which
 * writes admitted lines to stderr, and reportLeftOut, which writes the counts. The tests capture
 * stderr, so the moment a tracker is destroyed matters: its end also tells any counts not yet
 * told.
 */
#include "util/repeat_error_tracker.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>
#include <string>
#include <vector>

namespace vaxo::util {
namespace {

// Each run of digits becomes one "#", whatever its length, and a minus sign stays. So 5 and -5
// belong to different kinds, while 5 and 16384 share one.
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
  // The 5000 texts are distinct but share one kind, so admission stops at the bound for variants.
  for (int n = 0; n < 5000; ++n) admitted += kinds.admit("SubAddress out of range: " + std::to_string(n)) ? 1U : 0U;
  EXPECT_EQ(admitted, FailureKinds::kMaxVariants) << "one kind is bounded";
  EXPECT_FALSE(kinds.admit("SubAddress out of range: 3")) << "an admitted text is not admitted again";
  EXPECT_TRUE(kinds.admit("missing offset in high res position"));
  EXPECT_FALSE(kinds.admit("missing offset in high res position"));
  EXPECT_TRUE(kinds.admit("Message too large for a frame: 70000 bytes"));
  // Other kinds, up to the bound of kinds, each still get in.
  std::size_t newKinds = 2;
  // Digits fold to "#", so the letters have to tell the kinds apart. For k = 27 the text is "kind
  // aa1zz" and its kind "kind aa#zz"; the number of a's and z's together is unique to each k.
  for (int k = 0; k < 3000; ++k) {
    newKinds += kinds.admit("kind " + std::string(static_cast<std::size_t>(k % 26 + 1), 'a') + std::to_string(k / 26) +
                            std::string(static_cast<std::size_t>(k / 26 + 1), 'z'))
                    ? 1U
                    : 0U;
  }
  // The added one is the SubAddress kind, which took its place before the count began.
  EXPECT_EQ(newKinds + 1, FailureKinds::kMaxKinds) << "the flooded kind, the two others and the rest";
  EXPECT_FALSE(kinds.admit("yet another kind"));
  // The bound on kinds stops new kinds only. This is the second text of a kind that is already
  // known.
  EXPECT_TRUE(kinds.admit("Message too large for a frame: 70001 bytes")) << "a known kind still has room";
}

// What was refused for want of room is counted, per kind in the order the
// kinds overflowed, then for the kinds past the bound; repeats of a text
// already told are not. Each count is told once.
TEST(FailureKindsTest, CountsTheTextsLeftOutForWantOfRoom) {
  FailureKinds kinds;
  EXPECT_TRUE(kinds.takeLeftOut().empty());
  // At 1024 variants per kind, 0 to 1023 are admitted and the other 1976 are refused.
  for (int n = 0; n < 3000; ++n) kinds.admit("SubAddress out of range: " + std::to_string(n));
  for (int n = 0; n < 50; ++n) kinds.admit("SubAddress out of range: " + std::to_string(n));  // told before
  // 1030 variants against 1024 places leave 6 out. The summary shows just the first line of the
  // kind, without the cause.
  for (int n = 0; n < 1030; ++n) kinds.admit("[0] Dropped " + std::to_string(n) + " bytes\n[1] cause\n");
  // A refused text is not remembered as told, so this raises the count from 1976 to 1977.
  kinds.admit("SubAddress out of range: 2999");  // left out again, counted again
  // Each k gives another length of x's and so another kind. These 1028 and the two above make
  // 1030, which is 6 past the bound of 1024 kinds.
  for (int k = 2; k < 1030; ++k) kinds.admit("kind" + std::string(static_cast<std::size_t>(k), 'x'));
  EXPECT_EQ(kinds.takeLeftOut(),
            (std::vector<std::string>{"1977 more reports like \"SubAddress out of range: #\" were left out",
                                      "6 more reports like \"[#] Dropped # bytes\" were left out",
                                      "6 more reports of further kinds were left out"}));
  EXPECT_TRUE(kinds.takeLeftOut().empty());
  // Taking the counts resets them but not the admitted texts: the kind is still full, so one new
  // text is counted from 1, in the singular wording.
  kinds.admit("SubAddress out of range: 5000");
  EXPECT_EQ(kinds.takeLeftOut(),
            std::vector<std::string>{"1 more report like \"SubAddress out of range: #\" was left out"});
}

TEST(RepeatErrorTrackerTest, AFloodOfOneFailureDoesNotHideANewOne) {
  RepeatErrorTracker tracker;
  testing::internal::CaptureStderr();
  // The numbers vary in the error's words, and the kind is formed from the whole line, "Dropped a
  // datagram (#)".
  for (int i = 0; i < 3000; ++i) tracker.println("Dropped a datagram", std::runtime_error(std::to_string(i)));
  EXPECT_TRUE(tracker.println("Dropped a datagram", std::runtime_error("missing offset in high res position")));
  // Called while stderr is still captured. The tracker outlives the capture, so what its end might
  // write would not be seen here.
  tracker.reportLeftOut();
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(printed.ends_with("Dropped a datagram (missing offset in high res position)\n"
                                "1976 more reports like \"Dropped a datagram (#)\" were left out\n"))
      << printed.substr(printed.size() - 200);
}

// The count of what was left out is told once, at the tracker's end: no
// copy or move can tell it a second time.
static_assert(!std::is_copy_constructible_v<RepeatErrorTracker>);
static_assert(!std::is_copy_assignable_v<RepeatErrorTracker>);
static_assert(!std::is_move_constructible_v<RepeatErrorTracker>);
static_assert(!std::is_move_assignable_v<RepeatErrorTracker>);

TEST(RepeatErrorTrackerTest, TellsWhatWasLeftOutOnceAtItsEnd) {
  const std::string leftOut = "2 more reports like \"Dropped a datagram (#)\" were left out\n";
  // First the destructor alone has to tell the count, then an explicit report comes first and the
  // destructor must not repeat it.
  for (const bool askedFirst : {false, true}) {
    testing::internal::CaptureStderr();
    {
      // The inner block ends the tracker before the capture is read, so the destructor's output is
      // included.
      RepeatErrorTracker tracker;
      // Two lines more than one kind may have, which gives the 2 in the expected text.
      for (std::size_t i = 0; i < RepeatErrorTracker::kMaxDistinctLines + 2; ++i) {
        tracker.println("Dropped a datagram", std::runtime_error(std::to_string(i)));
      }
      if (askedFirst) tracker.reportLeftOut();
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    std::size_t told = 0;
    // Counts each occurrence, as the final ends_with check would also pass if the line were told
    // twice.
    for (std::size_t at = printed.find(leftOut); at != std::string::npos; at = printed.find(leftOut, at + 1)) ++told;
    EXPECT_EQ(told, 1U) << "asked first: " << askedFirst;
    EXPECT_TRUE(printed.ends_with(leftOut)) << "asked first: " << askedFirst;
  }
}

// The file the failures are of goes inside the parentheses, before the
// error's words; an error without words is told by its kind.
TEST(RepeatErrorTrackerTest, TheLineNamesTheFileAndNeverAnEmptyPair) {
  const std::string fixed = "Failed to parse at least one incoming message";
  EXPECT_EQ(RepeatErrorTracker::formatLine(fixed, std::runtime_error("bad tag")), fixed + " (bad tag)");
  EXPECT_EQ(RepeatErrorTracker::formatLine(fixed, std::runtime_error("bad tag"), "/logs/run.vaxolog"),
            fixed + " (/logs/run.vaxolog: bad tag)");
  // The empty message is replaced by words chosen for the exception's type.
  EXPECT_EQ(RepeatErrorTracker::formatLine(fixed, std::out_of_range(""), "/logs/run.vaxolog"),
            fixed + " (/logs/run.vaxolog: an index or size out of range)");
  RepeatErrorTracker tracker;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(tracker.println(fixed, std::runtime_error("bad tag"), "a.vaxolog"));
  EXPECT_FALSE(tracker.println(fixed, std::runtime_error("bad tag"), "a.vaxolog"));
  // The file is part of the compared text, so the same error from another file is a new line,
  // while the exact repeat before it is dropped.
  EXPECT_TRUE(tracker.println(fixed, std::runtime_error("bad tag"), "b.vaxolog"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), fixed + " (a.vaxolog: bad tag)\n" + fixed + " (b.vaxolog: bad tag)\n");
}

}  // namespace
}  // namespace vaxo::util
