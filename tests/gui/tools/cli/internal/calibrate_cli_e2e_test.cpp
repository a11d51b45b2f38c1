// `vaxo internal calibrate` as a user meets it: the built launcher against
// the simulated motor driver (vaxo-test-motor-driver) on 127.0.0.1:16665,
// the port `-ip` means, in a network namespace made for each run (unshare
// -rn, lo up). The numbers are checked against numpy. The tests skip where
// namespaces cannot be made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/messages/double_text.hpp"
#include "subprocess.hpp"

namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;

const std::string kVaxo = VAXO_BINARY;
const std::string kModule = VAXO_TEST_MODULE;

// The module starts first, the command runs (and is sent SIGINT after
// INTERRUPT seconds when set), then the module ends and its journal follows
// the command's output.
constexpr const char* kRun = R"(
set -u
/usr/sbin/ip link set lo up || exit 3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$MODULE" --port 16665 --ready "$dir/ready" --journal "$dir/journal" $MODULE_ARGS &
module=$!
for _ in $(seq 500); do [ -e "$dir/ready" ] && break; sleep 0.01; done
if [ -n "${INTERRUPT:-}" ]; then
  # A background job of a script starts with SIGINT ignored; Ctrl-C reaches a foreground one.
  env --default-signal=INT "$VAXO" internal calibrate -ip 127.0.0.1 $COMMAND_ARGS > "$dir/out" 2> "$dir/err" < /dev/null &
  command=$!
  sleep "$INTERRUPT"
  kill -INT "$command"
  wait "$command"
  rc=$?
else
  "$VAXO" internal calibrate -ip 127.0.0.1 $COMMAND_ARGS > "$dir/out" 2> "$dir/err" < /dev/null
  rc=$?
fi
kill -TERM "$module"
wait "$module"
printf '%s\n' "=== rc $rc"
cat "$dir/out"; printf '%s\n' "=== err"
cat "$dir/err"; printf '%s\n' "=== journal"
cat "$dir/journal"
)";

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::vector<std::string> journal;
  std::string failure;  // of the harness
};

Outcome calibrate(const std::string& commandArgs, const std::string& moduleArgs = "", const std::string& interrupt = "",
              std::chrono::seconds timeout = std::chrono::seconds(60)) {
  const ProcessResult r = runProcess({"/usr/bin/unshare", "-rn", "/bin/bash", "-c", kRun},
                                     {"MODULE=" + kModule, "VAXO=" + kVaxo, "MODULE_ARGS=" + moduleArgs,
                                      "COMMAND_ARGS=" + commandArgs, "INTERRUPT=" + interrupt},
                                     timeout);
  Outcome run;
  const std::size_t rc = r.out.find("=== rc ");
  const std::size_t err = r.out.find("\n=== err\n");
  const std::size_t journal = r.out.find("\n=== journal\n");
  if (rc != 0 || err == std::string::npos || journal == std::string::npos) {
    run.failure = "harness: " + std::to_string(r.exitCode) + "\n" + r.out + r.err;
    return run;
  }
  const std::size_t lineEnd = r.out.find('\n');
  run.exitCode = std::stoi(r.out.substr(7, lineEnd - 7));
  run.out = r.out.substr(lineEnd + 1, err + 1 - (lineEnd + 1));
  run.err = r.out.substr(err + 9, journal + 1 - (err + 9));
  std::istringstream lines(r.out.substr(journal + 13));
  for (std::string line; std::getline(lines, line);) run.journal.push_back(line);
  return run;
}

std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

class CalibrateCliE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ProcessResult probe = runProcess({"/usr/bin/unshare", "-rn", "/bin/true"});
    if (probe.exitCode != 0) GTEST_SKIP() << "no private network namespace here: " << probe.err;
  }
};

// numpy's offsets for the journal's pairs: the constant term of
// polyfit(current, offset, 1) per channel, rounded to two decimals as the
// command rounds, then the truth check; one line "a b c bus".
std::string numpyOffsets(const std::vector<std::string>& pairs) {
  char path[] = "/tmp/vaxo-calibrate-XXXXXX";
  const int fd = ::mkstemp(path);
  ::close(fd);
  {
    std::ofstream file(path);
    for (const std::string& line : pairs) file << line.substr(5) << '\n';
  }
  const ProcessResult r = runProcess({"/usr/bin/python3", "-c", R"(
import sys, math, numpy as np
d = np.loadtxt(sys.argv[1], ndmin=2)
out = []
for k in range(4):
    c0 = float(np.polyfit(d[:, 4 + k], d[:, k], 1)[1])
    y = c0 * 100.0
    out.append(repr(float(np.float32((math.floor(y) + (1 if y - math.floor(y) >= 0.5 else 0)) / 100.0))))
print(' '.join(out))
)",
                                      path});
  ::unlink(path);
  return r.exitCode == 0 ? r.out : "python: " + r.err;
}

TEST_F(CalibrateCliE2eTest, AdcWritesNumpysOffsetsOfTheRecordedPairs) {
  const Outcome run = calibrate("--md-motor-adc");
  ASSERT_EQ(run.failure, "");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const auto pairs = starting(run.journal, "pair ");
  ASSERT_GT(pairs.size(), 150U);
  const auto offsets = starting(run.journal, "offsets ");
  ASSERT_EQ(offsets.size(), 1U);
  std::istringstream sent(offsets[0].substr(8));
  std::istringstream reference(numpyOffsets(pairs));
  const double truth[] = {37.53, 38.21, 37.87, 38.46};
  for (int k = 0; k < 4; ++k) {
    double s = NAN, r = NAN;
    sent >> s;
    reference >> r;
    EXPECT_EQ(static_cast<float>(s), static_cast<float>(r)) << k;
    EXPECT_NEAR(s, truth[k], 0.01 + 1e-6) << k;
  }
  // The trials run from 36.0 to 39.98 in single precision.
  double low = 1e9, high = -1e9;
  for (const std::string& pair : pairs) {
    const double trial = std::stod(pair.substr(5));
    low = std::min(low, trial);
    high = std::max(high, trial);
  }
  EXPECT_EQ(low, 36.0);
  EXPECT_EQ(static_cast<float>(high), 36.0f + 0.02f * 199.0f);
  EXPECT_TRUE(run.out.starts_with("Running ADC calibration on /127.0.0.1:16665;0\nSetting control strategy\n"
                                  "Testing different inputs...\nComputing linear regressions on "))
      << run.out;
  const std::size_t fits = run.out.find("Sending determined offsets...\nDone.\nComputed fit coefficients for ADC offsets\nA:   [");
  EXPECT_NE(fits, std::string::npos) << run.out;
  for (const char* label : {"\nB:   [", "\nC:   [", "\nBus: ["}) EXPECT_NE(run.out.find(label), std::string::npos);
  EXPECT_EQ(run.err, "");
}

TEST_F(CalibrateCliE2eTest, AdcFaultsExitOneAndSendNoOffsets) {
  const struct {
    const char* module;
    const char* error;
  } faults[] = {
      {"--silence", "No acknowledgement from /127.0.0.1:16665;0 for the control strategy"},
      {"--nan-currents", "ADC calibration failed: channel A has 0 usable samples"},
      {"--config-failure", "Failed to set the desired configuration"},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.module);
    const Outcome run = calibrate("--md-motor-adc", fault.module, "", std::chrono::seconds(60));
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(fault.error), std::string::npos) << run.err;
    EXPECT_TRUE(starting(run.journal, "offsets ").empty());
  }
}

// A reason that would colour the terminal and end its line to forge one of
// its own: shown on the reason's line, \e and \n as text.
TEST_F(CalibrateCliE2eTest, AModulesReasonStaysOnItsOwnLine) {
  const std::string reason = "bad \x1b[31mRED\x1b[0m \a reason\nsecond line";
  std::string hex;
  for (const char c : reason) {
    const auto byte = static_cast<unsigned char>(c);
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 0xF];
  }
  const Outcome run = calibrate("--md-motor-adc", "--config-error " + hex);
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_EQ(run.err, "Failed to set the desired configuration\n* bad \\e[31mRED\\e[0m \\a reason\\nsecond line\n");
  for (const std::string& text : {run.out, run.err}) {
    EXPECT_EQ(text.find("\nsecond line"), std::string::npos) << text;
    for (const char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << text;
  }
  EXPECT_TRUE(starting(run.journal, "offsets ").empty());
}

TEST_F(CalibrateCliE2eTest, TheTableReadOutPrintsTheModulesEntries) {
  const Outcome run = calibrate("--md-read-encoder-offset-table --md-table-index 5", "--table-ramp");
  ASSERT_EQ(run.failure, "");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string expected = "TODO: currently hardcoded A1 w/ 256 buckets. We need to add more parameters to define the target.\n[";
  for (int b = 0; b < 256; ++b) {
    if (b > 0) expected += ", ";
    expected += vaxo::core::messages::floatToString(0.25f + 0.001f * static_cast<float>(b));
  }
  EXPECT_EQ(run.out, expected + "]\n");
  // Every sector once in the first pass, from the second; a reply that a
  // loaded machine delays past the pass brings its sector once more.
  const auto reads = starting(run.journal, "read-sector ");
  ASSERT_GE(reads.size(), 32U);
  EXPECT_EQ(std::set<std::string>(reads.begin(), reads.end()).size(), 32U);
  for (std::size_t i = 0; i < 31; ++i) EXPECT_EQ(reads[i], "read-sector " + std::to_string(i + 2));
  EXPECT_EQ(reads[31], "read-sector 1");

  const Outcome verbose = calibrate("--md-read-encoder-offset-table --verbose", "--table-ramp");
  ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
  EXPECT_NE(verbose.out.find("\nRequesting current motor encoder offsets\nTODO: "), std::string::npos) << verbose.out;
  std::size_t sectors = 0;
  for (std::size_t at = 0; (at = verbose.out.find("\"calibrationSector\"", at)) != std::string::npos; ++at) ++sectors;
  EXPECT_GE(sectors, 64U);  // every request and every reply
}

TEST_F(CalibrateCliE2eTest, ATableReplyNamingASectorOutsideTheTableFailsNamingIt) {
  // Each reply names the sector after its own: the last one's is sector 33 of 32.
  const Outcome run = calibrate("--md-read-encoder-offset-table", "--table-ramp --bad-sector");
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_EQ(run.err, "Sector out of range: 32\n");
  EXPECT_EQ(run.out.find("[0.25"), std::string::npos) << run.out;
}

// A silent module: the read-out waits 30 s for a first sector, saying so
// every 5 s, then names every sector still missing.
TEST_F(CalibrateCliE2eTest, ASilentTableReadOutIsAnnouncedUntilItsThirtySeconds) {
  const Outcome run = calibrate("--md-read-encoder-offset-table", "--silence", "", std::chrono::seconds(120));
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  std::string expected;
  for (int k = 1; k <= 5; ++k) {
    expected += "No new sector from /127.0.0.1:16665;0 for " + std::to_string(5000 * k) + " ms; waiting up to 30000 ms\n";
  }
  expected += "No new sector from /127.0.0.1:16665;0 in 30000 ms; missing sectors: 1";
  for (int s = 2; s <= 32; ++s) expected += ", " + std::to_string(s);
  EXPECT_EQ(run.err, expected + "\n");
}

TEST_F(CalibrateCliE2eTest, AnUncalibratablePortIsRefusedBeforeAnyChange) {
  const struct {
    const char* module;
    const char* label;
  } ports[] = {{"--motor-encoder 6", "Position Command"}, {"--motor-encoder 5", "Hall Switches"},
               {"--motor-encoder 0", "Disabled"}, {"--motor-encoder none", ""}};
  for (const auto& port : ports) {
    SCOPED_TRACE(port.module);
    const Outcome run = calibrate("--md-encoder-offset --verbose", port.module);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Motor encoder must be one of: [a1,a2,b1,b2]\n");
    EXPECT_NE(run.out.find("\nUsing motor encoder " + std::string(port.label) + "\n"), std::string::npos) << run.out;
    EXPECT_TRUE(starting(run.journal, "settings ").empty());
    // The command's own info request, and no second one from the run.
    EXPECT_EQ(starting(run.journal, "info").size(), 1U);
  }
}

TEST_F(CalibrateCliE2eTest, SigintMidRunRestoresWritesNoTableAndExits130) {
  const Outcome run = calibrate("--md-encoder-offset", "", "2");
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitCode, 130) << run.out << run.err;
  EXPECT_EQ(run.err, "Interrupted\n");
  EXPECT_TRUE(starting(run.journal, "write-sector ").empty());
  const auto settings = starting(run.journal, "settings ");
  ASSERT_EQ(settings.size(), 4U);
  EXPECT_EQ(settings[0], "settings 0/0/1/6");
  EXPECT_EQ(settings[1], "settings 6/2/1/6");
  EXPECT_EQ(settings[2], "settings 0/0/1/6");
  EXPECT_EQ(settings[3], "settings 6/2/3/1");
  EXPECT_TRUE(run.out.ends_with("Turning off controller...\nReverting configuration changes...\nDone.\n")) << run.out;
  EXPECT_NE(run.out.find("Make sure the following are set:\n"), std::string::npos);
}

TEST_F(CalibrateCliE2eTest, WithoutAFlagNothingHappensAndTwoDevicesAreRefused) {
  const Outcome none = calibrate("");
  ASSERT_EQ(none.failure, "");
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_TRUE(none.journal.empty());
  const Outcome two = calibrate("-ip 127.0.0.2 --md-motor-adc");
  EXPECT_EQ(two.exitCode, 1);
  EXPECT_EQ(two.err, "The current mode does not support multi-device selections.\n");
  EXPECT_TRUE(two.journal.empty());
}

// The command's own parameters: about 53 s of sweeping.
TEST_F(CalibrateCliE2eTest, AFullEncoderCalibrationWritesItsTable) {
  const Outcome run = calibrate("--md-encoder-offset", "", "", std::chrono::seconds(120));
  ASSERT_EQ(run.failure, "");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // Every sector of the table written; a sector whose acknowledgement a
  // loaded machine delays past the resend comes once more.
  const auto writes = starting(run.journal, "write-sector ");
  EXPECT_GE(writes.size(), 32U);
  EXPECT_EQ(std::set<std::string>(writes.begin(), writes.end()).size(), 32U);
  EXPECT_EQ(starting(run.journal, "clear").size(), 1U);
  EXPECT_NE(run.out.find("Sending calibration to device...\nTurning off controller...\n"
                         "Reverting configuration changes...\nDone.\nFit Coeffs: ["),
            std::string::npos)
      << run.out;
}

}  // namespace
