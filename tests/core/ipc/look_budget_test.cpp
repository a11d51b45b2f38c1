#include "core/ipc/look_budget.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace vaxo::core::ipc {
namespace {

using namespace std::chrono_literals;

struct Step {
  std::chrono::microseconds waited;
  std::chrono::microseconds nextLook;
};

struct Case {
  const char* what;
  std::vector<Step> steps;
};

// Bounds 2..250 us; a fresh budget looks the longest.
TEST(LookBudgetTest, TheLookFollowsTheRecentWaits) {
  const Case cases[] = {
      {"a short wait is looked for twice as long next", {{10us, 20us}, {40us, 80us}}},
      {"never shorter than the shortest look", {{0us, 2us}, {1us, 2us}}},
      {"never longer than the longest look", {{200us, 250us}, {249us, 250us}}},
      {"a wait beyond the longest look halves it down to the shortest",
       {{1000us, 125us}, {1000us, 62us}, {5000us, 31us}, {1000us, 15us}, {1000us, 7us}, {1000us, 3us}, {1000us, 2us}, {1000us, 2us}}},
      {"a thread that blocked with a wait a look would catch looks again",
       {{1000us, 125us}, {1000us, 62us}, {150us, 250us}, {40us, 80us}}},
  };
  for (const Case& c : cases) {
    LookBudget budget;
    EXPECT_EQ(budget.look(), LookBudget::kLongestLook) << c.what;
    for (const Step& step : c.steps) {
      budget.record(step.waited);
      EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(budget.look()), step.nextLook)
          << c.what << ", after a wait of " << step.waited.count() << " us";
    }
  }
}

TEST(LookBudgetTest, BoundsOutOfOrderLookNoLongerThanTheLongest) {
  LookBudget budget(10us, 0us);
  EXPECT_EQ(budget.look(), 0us);
  budget.record(1us);
  EXPECT_EQ(budget.look(), 0us);
}

}  // namespace
}  // namespace vaxo::core::ipc
