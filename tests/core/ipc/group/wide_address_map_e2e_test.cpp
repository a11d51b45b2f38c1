// A 262 KB log whose address map lists 32,767 modules and nothing else,
// through the launcher's log commands: the memory follows the modules that
// send (none), not the width of the map. Peak memory is the launcher's, by
// getrusage of the finished child; bounds are about four times a run's,
// and hold for plain builds (a sanitizer's allocator keeps what is freed).

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/io/binary/vaxolog/log_format.hpp"
#include "sanitized.hpp"
#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace {

namespace fs = std::filesystem;
namespace vaxolog = vaxo::core::io::binary::vaxolog;
using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;
using vaxo::testing::TempDirectory;

const std::string kVaxo = VAXO_BINARY;

void put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// An address map of `modules` modules 10.0.0.1 and up, a start time and
// no entry at all.
fs::path mapOnlyLog(const fs::path& file, std::uint32_t modules) {
  std::string bytes;
  put(bytes, static_cast<std::uint32_t>(vaxolog::kAddressMapMagic), 4);
  put(bytes, 0, 2);
  put(bytes, modules, 2);
  for (std::uint32_t i = 0; i < modules; ++i) put(bytes, (std::uint64_t{16665} << 32) | ((10U << 24) + 1 + i), 8);
  put(bytes, static_cast<std::uint32_t>(vaxolog::kStartTimeMagic), 4);
  put(bytes, 1, 8);
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

struct Launch {
  ProcessResult result;
  long peakKiB = 0;  // the largest child so far: run the widest first
};

Launch vaxo(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), kVaxo);
  Launch run;
  run.result = runProcess(arguments, {}, std::chrono::seconds(120));
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  run.peakKiB = usage.ru_maxrss;
  return run;
}

std::string text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One tree per module made up front took 443 MB (header --info) and 503 MB
// (convert); now some 16 MB and 10 MB. Memory is what the width cost; the
// time, 0.05 s, is a benchmark's to show (log_address_map_bench).
constexpr long kPeakKiB = 64 * 1024;

void expectBounded(const Launch& run) {
  if (vaxo::testing::kSanitized) return;
  EXPECT_LT(run.peakKiB, kPeakKiB);
}

TEST(WideAddressMapE2eTest, HeaderInfoOfAMapWithoutEntriesStaysSmall) {
  const TempDirectory work;
  const fs::path log = mapOnlyLog(work.file("wide.vaxolog"), 32767);
  ASSERT_EQ(fs::file_size(log), 262156u);
  const Launch run = vaxo({"log", "header", "-i", log.string(), "--info"});
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  expectBounded(run);
  EXPECT_EQ(run.result.err, "Log does not contain info messages: " + fs::absolute(log).string() + "\n");
  // Every module of the map has its row, the last one too.
  EXPECT_NE(run.result.out.find("│32766  │"), std::string::npos);
}

TEST(WideAddressMapE2eTest, ConversionsOfAMapWithoutEntriesStaySmallAndWriteWhatANarrowMapWrites) {
  const TempDirectory work;
  const fs::path wide = mapOnlyLog(work.file("wide.vaxolog"), 32767);
  fs::create_directories(work.file("narrow"));
  const fs::path narrow = mapOnlyLog(work.file("narrow") / "wide.vaxolog", 2);
  for (const char* format : {"csv", "mat"}) {
    SCOPED_TRACE(format);
    const fs::path out = work.file(std::string("out-") + format);
    const Launch run = vaxo({"log", "convert", "--format", format, "-i", wide.string(), "-o", out.string()});
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    expectBounded(run);
    EXPECT_TRUE(fs::is_regular_file(out / (std::string("wide.") + format)));
  }
  // A log without a group converts to the column heads alone, however wide its map.
  const fs::path narrowOut = work.file("narrow-csv");
  ASSERT_EQ(vaxo({"log", "convert", "--format", "csv", "-i", narrow.string(), "-o", narrowOut.string()}).result.exitCode,
            0);
  const std::string converted = text(work.file("out-csv") / "wide.csv");
  EXPECT_EQ(converted, text(narrowOut / "wide.csv"));
  EXPECT_TRUE(converted.starts_with("sequence,id,time,")) << converted;
  EXPECT_EQ(std::count(converted.begin(), converted.end(), '\n'), 1);
}

}  // namespace
