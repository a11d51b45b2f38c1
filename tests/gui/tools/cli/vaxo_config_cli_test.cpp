// The entry for the earlier generation's command lines: its translation as
// a table of every rule, and the entry itself through lumetra.so, bound by
// a launcher of its own as a script of that generation would run it.
#include "gui/tools/cli/vaxo_config_cli.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subprocess.hpp"

namespace vaxo::gui::tools::cli {
namespace {

using Texts = std::vector<std::string>;
using vaxo::testing::runProcess;

struct Row {
  Texts line;
  Texts command;
  Texts arguments;
};

const Row kRows[] = {
    // No words at all, and lines without an action word: device send, unchanged.
    {{}, {"device", "send"}, {}},
    {{"-ip", "10.0.0.5", "-ga", "gains.xml"}, {"device", "send"}, {"-ip", "10.0.0.5", "-ga", "gains.xml"}},
    {{"--persist"}, {"device", "send"}, {"--persist"}},
    // Words compare exactly, letter case included.
    {{"FILTERLOG", "-i", "a"}, {"device", "send"}, {"FILTERLOG", "-i", "a"}},
    {{"Internal", "getfbk"}, {"device", "send"}, {"Internal", "getfbk"}},
    {{"convertlog "}, {"device", "send"}, {"convertlog "}},
    // The first word's table.
    {{"convertlog", "-i", "x.vaxolog"}, {"log", "convert"}, {"-i", "x.vaxolog"}},
    {{"preloadobj", "m.obj"}, {"kinml", "compile-mesh"}, {"m.obj"}},
    {{"urdf2kinml", "-h"}, {"kinml", "from-urdf"}, {"-h"}},
    {{"filterlog", "-i", "a.vaxolog", "--index", "1,0"}, {"log", "reorder"}, {"-i", "a.vaxolog", "--index", "1,0"}},
    {{"filterlog"}, {"log", "reorder"}, {}},
    // After "internal", the second word's table.
    {{"internal", "calibration", "-ip", "10.0.0.5"}, {"internal", "calibrate"}, {"-ip", "10.0.0.5"}},
    {{"internal", "errorlog", "-ip", "10.0.0.5"}, {"internal", "poll"}, {"errorlog", "-ip", "10.0.0.5"}},
    {{"internal", "getinfo"}, {"internal", "poll"}, {"info"}},
    {{"internal", "getfbk", "-ip", "10.0.0.5"}, {"internal", "poll"}, {"fbk", "-ip", "10.0.0.5"}},
    {{"internal", "readlog", "x.vaxolog"}, {"internal", "readlog"}, {"x.vaxolog"}},
    {{"internal", "program", "--application", "a.bin", "-ip", "10.0.0.5"},
     {"internal", "program"},
     {"--application", "a.bin", "-ip", "10.0.0.5"}},
    {{"internal"}, {"internal", "send"}, {}},
    {{"internal", "--imu-accel-offset", "1", "2", "3", "-ip", "10.0.0.5"},
     {"internal", "send"},
     {"--imu-accel-offset", "1", "2", "3", "-ip", "10.0.0.5"}},
    // An unmatched second word stays the first argument of internal send.
    {{"internal", "poll", "fbk"}, {"internal", "send"}, {"poll", "fbk"}},
    {{"internal", "fbk"}, {"internal", "send"}, {"fbk"}},
    {{"internal", "GETFBK"}, {"internal", "send"}, {"GETFBK"}},
    {{"internal", ""}, {"internal", "send"}, {""}},
};

TEST(VaxoConfigCliTest, EveryLineTranslatesToOneCommandAndItsArguments) {
  for (const Row& row : kRows) {
    const VaxoConfigCLI::Translation t = VaxoConfigCLI::translate(row.line);
    std::string line;
    for (const std::string& word : row.line) line += "'" + word + "' ";
    EXPECT_EQ(t.command, row.command) << line;
    EXPECT_EQ(t.arguments, row.arguments) << line;
  }
}

const std::string kLegacy = VAXO_LEGACY_LAUNCHER;

vaxo::testing::ProcessResult legacy(Texts arguments) {
  arguments.insert(arguments.begin(), kLegacy);
  return runProcess(arguments);
}

TEST(VaxoConfigCliTest, TheEntryRunsTheCommandAsItsOwnRoot) {
  auto r = legacy({});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "No devices specified. Add --help for more information.\n");

  // Its usage help names the command alone, not vaxo or its group.
  r = legacy({"filterlog", "-h"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Usage: reorder ")) << r.out;
  r = legacy({"urdf2kinml", "-h"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Usage: from-urdf ")) << r.out;
  r = legacy({"preloadobj", "-h"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Usage: compile-mesh ")) << r.out;
  r = legacy({"internal", "getfbk", "-h"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Usage: poll ")) << r.out;
  r = legacy({"-h"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Usage: send ")) << r.out;

  // The version is the tool's.
  r = legacy({"convertlog", "-V"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "VAXO CLI v1.22.0-SNAPSHOT\n");

  // A word in other letters is an argument device send does not take.
  r = legacy({"FILTERLOG"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("FILTERLOG"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Usage: send "), std::string::npos) << r.err;

  // A second word internal does not know is an argument internal send does not take.
  r = legacy({"internal", "bogus"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("bogus"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Usage: send "), std::string::npos) << r.err;

  // Arguments reach the command unchanged: a missing gains file, exit code 3.
  r = legacy({"-ip", "10.0.0.5", "-ga", "/nonexistent/gains.xml"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "File not found: /nonexistent/gains.xml\n");
}

}  // namespace
}  // namespace vaxo::gui::tools::cli
