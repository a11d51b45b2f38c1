// Counts the bytes every operator new of the process asks for while a run
// records its inputs: recording costs each input the same, however many
// came before it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "allocation_counter.hpp"
#include "temp_directory.hpp"
#include "util/run_inputs.hpp"

namespace vaxo::util {
namespace {

// The bytes allocated while n inputs are recorded, the same regular file n
// times: each is one more entry of the run and of the process's set, so the
// record grows by one per input.
std::uint64_t bytesToRecord(const std::filesystem::path& file, std::size_t n) {
  RunInputs inputs;
  ::vaxo::testing::resetCountedAllocations();
  ::vaxo::testing::startCountingAllocations();
  for (std::size_t i = 0; i < n; ++i) inputs.add(file);
  ::vaxo::testing::stopCountingAllocations();
  return ::vaxo::testing::countedBytes();
}

// A record grown by one element per input copies all those before it: the
// bytes for twice the inputs were four times as many (20,000 inputs asked
// for 3.2 GB). Grown by doubling, they are twice as many.
TEST(RunInputsAllocationTest, RecordingCostsEachInputTheSame) {
  const ::vaxo::testing::TempDirectory work;
  const std::filesystem::path file = work.file("run.vaxolog");
  std::ofstream(file) << "log";
  constexpr std::size_t kInputs = 20'000;
  const std::uint64_t once = bytesToRecord(file, kInputs);
  const std::uint64_t twice = bytesToRecord(file, 2 * kInputs);
  ASSERT_GT(once, 0U);
  const double ratio = static_cast<double>(twice) / static_cast<double>(once);
  EXPECT_LT(ratio, 2.5) << once << " bytes for " << kInputs << " inputs, " << twice << " for twice as many";
  EXPECT_LT(twice / (2 * kInputs), 4096U) << "bytes per input";
}

}  // namespace
}  // namespace vaxo::util
