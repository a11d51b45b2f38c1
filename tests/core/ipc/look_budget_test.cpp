/*
 * Feeds made-up waits to LookBudget and compares the look it allows after them. No clock or thread
 * takes part: a wait is a number passed to record if the thread blocked or to recordCaught if the
 * look sufficed. The budget carries its state from one step to the next, so the order of steps
 * within a case matters.
 */
#include "core/ipc/look_budget.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace vaxo::core::ipc {
namespace {

using namespace std::chrono_literals;

enum class Ended { kCaught, kBlocked };

struct Step {
  std::chrono::nanoseconds waited;
  Ended ended;
  std::chrono::microseconds nextLook;
};

struct Case {
  const char* what;
  std::vector<Step> steps;
};

constexpr Ended kCaught = Ended::kCaught;
constexpr Ended kBlocked = Ended::kBlocked;

// Bounds 2..250 us; a fresh budget looks the longest.
TEST(LookBudgetTest, TheLookFollowsTheWaitsThatOutlastedIt) {
  // A blocked wait within the longest look sets the next look to twice the wait, held within the
  // bounds: 150 us would give 300 and gives 250. A longer wait halves the look. A caught wait can
  // only raise it: 40 us lifts 62 to 80, and the 10 us after it leave it there.
  const Case cases[] = {
      {"a blocked wait a look would catch is looked for twice as long next",
       {{1000us, kBlocked, 125us}, {10us, kBlocked, 20us}, {40us, kBlocked, 80us}}},
      {"never shorter than the shortest look", {{0us, kBlocked, 2us}, {1us, kBlocked, 2us}}},
      {"never longer than the longest look", {{200us, kBlocked, 250us}, {249us, kBlocked, 250us}}},
      {"a wait beyond the longest look halves it down to the shortest",
       {{1000us, kBlocked, 125us},
        {1000us, kBlocked, 62us},
        {5000us, kBlocked, 31us},
        {1000us, kBlocked, 15us},
        {1000us, kBlocked, 7us},
        {1000us, kBlocked, 3us},
        {1000us, kBlocked, 2us},
        {1000us, kBlocked, 2us}}},
      {"a thread that blocked with a wait a look would catch looks again",
       {{1000us, kBlocked, 125us}, {1000us, kBlocked, 62us}, {150us, kBlocked, 250us}, {40us, kBlocked, 80us}}},
      {"a wait caught while looking never shortens the look",
       {{0us, kCaught, 250us}, {100ns, kCaught, 250us}, {1us, kCaught, 250us}, {124us, kCaught, 250us}}},
      {"the waits inside a stream keep the look its pauses taught",
       {{1000us, kBlocked, 125us},
        {1000us, kBlocked, 62us},
        {30us, kBlocked, 60us},
        {80ns, kCaught, 60us},
        {150ns, kCaught, 60us},
        {50ns, kCaught, 60us}}},
      {"a caught wait longer than half the look lengthens it",
       {{1000us, kBlocked, 125us}, {1000us, kBlocked, 62us}, {40us, kCaught, 80us}, {10us, kCaught, 80us},
        {200us, kCaught, 250us}}},
  };
  for (const Case& c : cases) {
    LookBudget budget;
    EXPECT_EQ(budget.look(), LookBudget::kLongestLook) << c.what;
    for (const Step& step : c.steps) {
      if (step.ended == kCaught) {
        budget.recordCaught(step.waited);
      } else {
        budget.record(step.waited);
      }
      // The cast drops fractions: 250 us halved twice is 62.5 and is listed as 62.
      EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(budget.look()), step.nextLook)
          << c.what << ", after a wait of " << step.waited.count() << " ns";
    }
  }
}

// The upper bound wins: the look is 0 from the start and stays 0 after both kinds of wait.
TEST(LookBudgetTest, BoundsOutOfOrderLookNoLongerThanTheLongest) {
  LookBudget budget(10us, 0us);
  EXPECT_EQ(budget.look(), 0us);
  budget.record(1us);
  EXPECT_EQ(budget.look(), 0us);
  budget.recordCaught(1us);
  EXPECT_EQ(budget.look(), 0us);
}

}  // namespace
}  // namespace vaxo::core::ipc
