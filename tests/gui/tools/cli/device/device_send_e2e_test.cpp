// `vaxo device send` as the user runs it, through the launcher: a dry run
// read back by Python's json, and real sends inside a private network
// namespace made for the test (only loopback, up), where peers written
// against Google's protobuf decode every datagram the command sends and
// answer as a module would, or not at all. The namespace tests skip where
// namespaces cannot be made.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resource_usage.hpp"
#include "sanitized.hpp"
#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace {

namespace fs = std::filesystem;
using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;

const std::string kVaxo = VAXO_BINARY;
const std::string kPeer = VAXO_SEND_PEER;
const std::string kProtos = VAXO_PYTHON_PROTOS;
const std::string kPython = "/usr/bin/python3";
const std::string kGains = VAXO_GAINS_SCRIPT;
const std::string kGainsTable = VAXO_GAINS_TABLE_SCRIPT;
const std::string kGainsTableFixture = VAXO_GAINS_TABLE;

// A gains file of that many modules, built by lxml and checked by xmllint.
std::string gainsFile(const fs::path& dir, int modules) {
  const fs::path path = dir / ("gains" + std::to_string(modules) + ".xml");
  EXPECT_EQ(runProcess({kPython, kGains, "write", path.string(), std::to_string(modules)}).exitCode, 0);
  EXPECT_EQ(runProcess({"/usr/bin/xmllint", "--noout", path.string()}).exitCode, 0);
  return path.string();
}

const std::string kMotorDriver =
    "<motor_driver><motor pole_pairs='7' speed_constant='100.5'/>"
    "<gear_train gear_ratio_numerator='50' gear_ratio_denominator='1' efficiency='0.875'/></motor_driver>\n";
// Two modules; a position of 40 rad is six turns and a remainder.
const std::string kSafety =
    "<group_safety><mstop><strategy>motor_off nan</strategy></mstop>"
    "<position><min_limit>-40 30</min_limit><max_limit>40 3</max_limit><limit_strategy>spring nan</limit_strategy>"
    "</position><velocity><min_limit>-2 nan</min_limit><max_limit>2 3</max_limit></velocity>"
    "<effort><min_limit>-1 -1.5</min_limit><max_limit>1 1.5</max_limit></effort></group_safety>\n";

// A file of the given text, checked by xmllint when it is XML.
std::string writeFile(const fs::path& dir, const std::string& name, const std::string& content) {
  const fs::path path = dir / name;
  std::ofstream(path, std::ios::binary) << content;
  if (name.ends_with(".xml") && content.find("<broken") == std::string::npos) {
    EXPECT_EQ(runProcess({"/usr/bin/xmllint", "--noout", path.string()}).exitCode, 0) << name;
  }
  return path.string();
}

ProcessResult vaxo(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), kVaxo);
  return runProcess(arguments);
}

// What the command printed and what the peers received, split by the report's markers.
struct Report {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::vector<std::string> received;
  std::string raw;
};

Report parse(const ProcessResult& r) {
  Report report;
  report.raw = r.out + r.err;
  const std::size_t out = r.out.find("--- out\n");
  const std::size_t err = r.out.find("--- err\n");
  const std::size_t received = r.out.find("--- received\n");
  if (!r.out.starts_with("exit ") || out == std::string::npos || err == std::string::npos ||
      received == std::string::npos) {
    return report;
  }
  report.exitCode = std::stoi(r.out.substr(5));
  report.out = r.out.substr(out + 8, err - out - 8);
  report.err = r.out.substr(err + 8, received - err - 8);
  std::string rest = r.out.substr(received + 13);
  for (std::size_t at = 0; at < rest.size();) {
    const std::size_t end = rest.find('\n', at);
    report.received.push_back(rest.substr(at, end - at));
    at = end == std::string::npos ? rest.size() : end + 1;
  }
  return report;
}

class DeviceSendEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ProcessResult probe = runProcess({"/usr/bin/unshare", "-rn", "true"});
    if (probe.exitCode != 0) GTEST_SKIP() << "no private network namespace here: " << probe.err;
  }

  // `vaxo device send <arguments>` in a new namespace beside the peer.
  Report send(const std::string& peer, std::vector<std::string> arguments) {
    std::vector<std::string> argv = {"/usr/bin/unshare", "-rn", kPython, kPeer, kProtos, kVaxo, peer};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProcessResult r = runProcess(argv, {}, std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return parse(r);
  }

  std::string file(const std::string& name, const std::string& content) {
    const fs::path path = dir_.path() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  vaxo::testing::TempDirectory dir_;
};

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST_F(DeviceSendEndToEndTest, AModuleDecodesTheMessageThenTheLoneResetAndItsErrorsFailTheRun) {
  const std::string layout = file("layout.json", "{\"rows\": [1, 2]}");
  const Report r = send("errors", {"-ip", "127.0.0.2", "-ml", layout, "--persist", "--reset", "--verbose"});
  ASSERT_EQ(r.exitCode, 1) << r.raw;
  EXPECT_NE(r.out.find("Sending message to /127.0.0.2:16665;0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Received response from /127.0.0.2:16665;0.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Sending reset command to /127.0.0.2:16665;0. Not waiting for ack.\n"), std::string::npos);
  EXPECT_NE(r.err.find("Received errors from /127.0.0.2:16665;0:\n    gear ratio out of range\n"
                       "    motor: unknown type\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(r.err.ends_with("1 of 1 devices did not take the configuration.\n")) << r.err;
  ASSERT_EQ(r.received.size(), 2U) << r.raw;
  // The configuration, with the echo part of the exchange, to sub-address 0.
  EXPECT_TRUE(r.received[0].starts_with("127.0.0.2 0 echo { tx_time: ")) << r.received[0];
  EXPECT_NE(r.received[0].find(" settings { mobile { layout: \"{\\\"rows\\\": [1, 2]}\" "
                               "layout_serialization_type: JSON layout_version_major: 1 layout_version_minor: 0 } "
                               "persist_all: true }"),
            std::string::npos)
      << r.received[0];
  EXPECT_EQ(r.received[1], "127.0.0.2 0 reset: true");
}

TEST_F(DeviceSendEndToEndTest, AnAnswerWithoutErrorsEndsTheRunWell) {
  const Report r = send("ack", {"-ip", "127.0.0.2", "--persist"});
  ASSERT_EQ(r.exitCode, 0) << r.raw;
  EXPECT_EQ(r.out, "Sending message to /127.0.0.2:16665;0\n");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.received.size(), 1U) << r.raw;
  EXPECT_NE(r.received[0].find("settings { persist_all: true }"), std::string::npos) << r.received[0];
}

// The module's verdict alone: config_success false refuses the
// configuration though no reason comes with it; true takes it.
TEST_F(DeviceSendEndToEndTest, AVerdictOfFalseWithoutReasonsFailsTheRunAndTrueEndsItWell) {
  const std::string driver = writeFile(dir_.path(), "md.xml", kMotorDriver);
  const struct {
    const char* peer;
    int exitCode;
    std::string err;
  } cases[] = {
      {"refused", 1,
       "Received errors from /127.0.0.2:16665;0: Failed to set the desired configuration\n"
       "1 of 1 devices did not take the configuration.\n"},
      {"accepted", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.peer);
    const Report r = send(c.peer, {"-ip", "127.0.0.2", "-md", driver, "--persist"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.raw;
    EXPECT_EQ(r.out, "Sending message to /127.0.0.2:16665;0\n");
    EXPECT_EQ(r.err, c.err);
    ASSERT_EQ(r.received.size(), 1U) << r.raw;
    EXPECT_NE(r.received[0].find("motor_driver { motor { "), std::string::npos) << r.received[0];
  }
}

TEST_F(DeviceSendEndToEndTest, ASilentModuleIsWaitedForThenTheNextTargetAndTheResetFollow) {
  const Report r = send("imitation", {"-ip", "127.0.0.2", "-ip", "127.0.0.1", "--persist", "--reset"});
  ASSERT_EQ(r.exitCode, 1) << r.raw;
  for (int retry = 1; retry <= 10; ++retry) {
    EXPECT_EQ(count(r.err, "No ack received. Retry " + std::to_string(retry) + "\n"), 1U) << retry << r.err;
  }
  EXPECT_EQ(count(r.err, "No ack received. Retry"), 10U) << r.err;
  EXPECT_NE(r.err.find("Failed tor receive response from /127.0.0.2:16665;0.\n"), std::string::npos) << r.err;
  // The imitation answered; both were reset in target order.
  EXPECT_EQ(r.out,
            "Sending message to /127.0.0.2:16665;0\n"
            "Sending message to /127.0.0.1:16665;0\n"
            "Sending reset command to /127.0.0.2:16665;0. Not waiting for ack.\n"
            "Sending reset command to /127.0.0.1:16665;0. Not waiting for ack.\n");
  EXPECT_TRUE(r.err.ends_with("1 of 2 devices did not take the configuration.\n")) << r.err;
  ASSERT_GE(r.received.size(), 2U) << r.raw;
  EXPECT_EQ(r.received.back(), "127.0.0.2 0 reset: true");
  // The silent module got the configuration once, then the reset.
  std::size_t toSilent = 0;
  for (const std::string& line : r.received) toSilent += line.starts_with("127.0.0.2 ") ? 1U : 0U;
  EXPECT_EQ(toSilent, 2U) << r.raw;
}

// An answer that is no frame fails its own target only: the run goes on
// to the next target and the reset, and ends as it does for a silent one.
TEST_F(DeviceSendEndToEndTest, AnUnreadableAnswerFailsItsTargetAndTheRunGoesOn) {
  const Report r = send("garbled", {"-ip", "127.0.0.2", "-ip", "127.0.0.1", "--persist", "--reset"});
  ASSERT_EQ(r.exitCode, 1) << r.raw;
  EXPECT_EQ(r.out,
            "Sending message to /127.0.0.2:16665;0\n"
            "Sending message to /127.0.0.1:16665;0\n"
            "Sending reset command to /127.0.0.2:16665;0. Not waiting for ack.\n"
            "Sending reset command to /127.0.0.1:16665;0. Not waiting for ack.\n");
  EXPECT_TRUE(r.err.starts_with("Invalid reply from /127.0.0.2:16665;0: While parsing a protocol message, the input "
                                "ended unexpectedly in the middle of a field."))
      << r.err;
  EXPECT_EQ(count(r.err, "\n"), 2U) << r.err;
  EXPECT_TRUE(r.err.ends_with("\n1 of 2 devices did not take the configuration.\n")) << r.err;
  ASSERT_EQ(r.received.size(), 2U) << r.raw;
  EXPECT_NE(r.received[0].find("settings { persist_all: true }"), std::string::npos) << r.received[0];
  EXPECT_EQ(r.received[1], "127.0.0.2 0 reset: true");
}

TEST_F(DeviceSendEndToEndTest, TheImitationAcknowledgesAConfiguration) {
  const std::string layout = file("layout.json", "{}");
  const Report r = send("imitation", {"-ip", "127.0.0.1", "-ml", layout, "--persist", "--reset"});
  EXPECT_EQ(r.exitCode, 0) << r.raw;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Sending message to /127.0.0.1:16665;0\n"
            "Sending reset command to /127.0.0.1:16665;0. Not waiting for ack.\n");
}

TEST_F(DeviceSendEndToEndTest, EveryInputReachesTheModuleInOneMessageBeforeTheReset) {
  const std::string driver = writeFile(dir_.path(), "md.xml", kMotorDriver);
  const std::string safety = writeFile(dir_.path(), "sp.xml", kSafety);
  const std::string gains = gainsFile(dir_.path(), 2);
  const std::string layout = file("layout.json", "[]");
  const Report r = send("errors", {"-ip", "127.0.0.2,127.0.0.2", "-md", driver, "-ga", gains, "-sp", safety, "-ml",
                                   layout, "--persist", "--reset"});
  ASSERT_EQ(r.exitCode, 1) << r.raw;
  EXPECT_TRUE(r.err.ends_with("2 of 2 devices did not take the configuration.\n")) << r.err;
  ASSERT_EQ(r.received.size(), 4U) << r.raw;
  const std::string pieces[] = {"motor_driver { motor { ", "pole_pairs: 7", "speed_constant: 100.5",
                                "gear_train { ", "gear_ratio_numerator: 50", "gear_ratio_denominator: 1",
                                "efficiency: 0.875",
                                "min_position { revolutions: -6 ",
                                "max_position { revolutions: 6 ",
                                "min_position_limit_strategy: DAMPED_SPRING max_position_limit_strategy: DAMPED_SPRING",
                                "motion_stop_strategy: MOTOR_OFF",
                                "strategy: STRATEGY_3",
                                "position_gains { kp: 0.1",
                                "persist_all: true",
                                "layout: \"[]\" layout_serialization_type: JSON"};
  for (const std::string& piece : pieces) {
    EXPECT_NE(r.received[0].find(piece), std::string::npos) << piece << "\n" << r.received[0];
  }
  // The second module's entries: no revolutions below five turns, no strategy for the label of none.
  EXPECT_NE(r.received[1].find("min_position { offset: 30.0 }"), std::string::npos) << r.received[1];
  EXPECT_EQ(r.received[1].find("limit_strategy"), std::string::npos) << r.received[1];
  EXPECT_EQ(r.received[1].find("motion_stop_strategy"), std::string::npos) << r.received[1];
  EXPECT_NE(r.received[1].find("strategy: STRATEGY_4"), std::string::npos) << r.received[1];
  EXPECT_EQ(r.received[2], "127.0.0.2 0 reset: true");
  EXPECT_EQ(r.received[3], "127.0.0.2 0 reset: true");
}

TEST_F(DeviceSendEndToEndTest, TheImitationAcknowledgesEveryXmlInput) {
  const std::string driver = writeFile(dir_.path(), "md.xml", kMotorDriver);
  const std::string safety = writeFile(dir_.path(), "sp.xml", kSafety);
  const std::string gains = gainsFile(dir_.path(), 2);
  const Report r =
      send("imitation", {"-ip", "127.0.0.1,127.0.0.1", "-md", driver, "-ga", gains, "-sp", safety, "--persist"});
  EXPECT_EQ(r.exitCode, 0) << r.raw;
  EXPECT_EQ(r.err, "");
}

TEST_F(DeviceSendEndToEndTest, TheImitationAcknowledgesGainsFromOneEntryForEveryTarget) {
  const std::string gains = gainsFile(dir_.path(), 1);
  const Report r = send("imitation", {"-ip", "127.0.0.1", "-ip", "127.0.0.1", "-ga", gains, "--persist"});
  EXPECT_EQ(r.exitCode, 0) << r.raw;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "Sending message to /127.0.0.1:16665;0\nSending message to /127.0.0.1:16665;0\n");
}

// Adjacent CDATA sections of a field are one value, however the file cuts
// it: module i gets entry i of the whole vector, and the idiom that writes
// "]]>" inside a section reads as that text, no number, so nothing is sent.
TEST_F(DeviceSendEndToEndTest, AdjacentCdataSectionsSendTheVectorTheyHoldTogether) {
  const struct {
    const char* kp;
    int exitCode;
    std::string err;
    std::vector<std::string> gains;  // what each datagram carries, in target order
  } cases[] = {
      {"<![CDATA[1]]><![CDATA[ ]]><![CDATA[2]]>", 0, "", {"kp: 1.0", "kp: 2.0"}},
      {"<![CDATA[1 ]]><![CDATA[2]]>", 0, "", {"kp: 1.0", "kp: 2.0"}},
      {"<![CDATA[5]]]]><![CDATA[>]]>", 1, "For input string: \"5]]>\"\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kp);
    const std::string gains =
        writeFile(dir_.path(), "gains.xml", std::string("<gains><position><kp>") + c.kp + "</kp></position></gains>");
    const Report r = send("ack", {"-ip", "127.0.0.2,127.0.0.2", "-ga", gains});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.raw;
    // A refusal names the file before the reader's words.
    EXPECT_EQ(r.err, c.err.empty() ? std::string() : gains + ": " + c.err);
    ASSERT_EQ(r.received.size(), c.gains.size()) << r.raw;
    for (std::size_t i = 0; i < c.gains.size(); ++i) {
      EXPECT_TRUE(r.received[i].ends_with(" settings { actuator { position_gains { " + c.gains[i] + " } } }"))
          << r.received[i];
    }
  }
}

TEST_F(DeviceSendEndToEndTest, RefusalsComeBeforeAnythingIsSent) {
  const std::string gains3 = gainsFile(dir_.path(), 3);
  const std::string gains2 = gainsFile(dir_.path(), 2);
  const std::string noText = file("notext.xml", "<gains><position><kp/></position></gains>");
  const std::string noVector = file("novector.xml", "<gains><position/></gains>");
  const std::string broken = file("broken.xml", "<gains><position>");
  const std::string safety = writeFile(dir_.path(), "sp.xml", kSafety);
  const std::string uneven = writeFile(dir_.path(), "uneven.xml",
                                       "<group_safety><velocity><min_limit>1 2</min_limit><max_limit>3</max_limit>"
                                       "</velocity></group_safety>");
  const std::string badSafety = writeFile(dir_.path(), "badsp.xml", "<broken_safety>");
  const std::string noStrategy = writeFile(dir_.path(), "nostrategy.xml",
                                           "<group_safety><velocity><min_limit>1</min_limit></velocity>"
                                           "<mstop/></group_safety>");
  const std::string missing = (dir_.path() / "missing.xml").string();
  // One byte more than a datagram carries, whatever else the message holds.
  const std::string large = file("large.json", std::string(65508, 'x'));
  // Large enough together with the rest of the message, small enough alone.
  const std::string tight = file("tight.json", std::string(65490, 'x'));
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string error;
  } cases[] = {
      {{"-ip", "127.0.0.2", "-ml", large, "--reset"}, 1,
       "The mobile layout " + large + " is larger than one message can carry (65507 bytes).\n"},
      {{"-ip", "127.0.0.2", "-ml", tight, "--persist", "--reset"}, 1,
       "The message for /127.0.0.2:16665;0 takes 65533 bytes in its frame; one datagram holds at most 65507.\n"},
      {{"-ip", "127.0.0.2", "-ml", dir_.path().string(), "--reset"}, 3,
       "File not found: " + dir_.path().string() + "\n"},
      {{"-ip", "127.0.0.2", "-ga", (dir_.path() / "missing.xml").string(), "--reset"}, 3,
       "File not found: " + (dir_.path() / "missing.xml").string() + "\n"},
      {{"-ip", "127.0.0.2,127.0.0.2", "-ga", gains3, "--reset"}, 1, "Gains contains 3 devices. Expected 2 or 1.\n"},
      {{"-ip", "127.0.0.2", "-ga", gains2, "--persist", "--reset"}, 1, "Gains contains 2 devices. Expected 1.\n"},
      {{"-ip", "127.0.0.2", "-ga", noText, "--reset"}, 1, ""},
      {{"-ip", "127.0.0.2,127.0.0.2,127.0.0.2", "-sp", safety, "--reset"}, 1,
       "Safety parameters contains 2 devices. Expected 3 or 1.\n"},
      {{"-ip", "127.0.0.2,127.0.0.2", "-sp", uneven, "--reset"}, 1,
       "Safety parameters list velocity/max_limit holds 1 values, but the file describes 2 devices.\n"},
      {{"-ip", "127.0.0.2", "-sp", noStrategy, "--reset"}, 1, "Safety parameters group mstop has no strategy list.\n"},
      // The motor-driver file is looked at first.
      {{"-ip", "127.0.0.2", "-md", missing, "-sp", badSafety, "--reset"}, 3, "File not found: " + missing + "\n"},
      {{"-ip", "127.0.0.2", "-ga", noVector, "--reset"}, 1, ""},
      {{"-ip", "127.0.0.2", "-ga", broken, "--reset"}, 1, ""},
  };
  for (const auto& c : cases) {
    const Report r = send("ack", c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.raw;
    EXPECT_EQ(r.out, "");
    // The reader's own words where the case gives none; always one line.
    if (!c.error.empty()) {
      EXPECT_EQ(r.err, c.error);
    }
    EXPECT_EQ(count(r.err, "\n"), 1U) << r.err;
    EXPECT_TRUE(r.received.empty()) << r.raw;
  }
  // An XML error of the binding: its position and message, then an empty line.
  for (const char* option : {"-md", "-sp"}) {
    const Report r = send("ack", {"-ip", "127.0.0.2", option, badSafety, "--reset"});
    EXPECT_EQ(r.exitCode, 1) << r.raw;
    EXPECT_TRUE(r.err.starts_with("[0] " + std::string(badSafety) + ": ParseError at [row,col]:[")) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n\n")) << r.err;
    EXPECT_TRUE(r.received.empty()) << r.raw;
  }
}

TEST(DeviceSendTest, FilesAreCheckedBeforeTheTargets) {
  // No target at all: the missing file is reported, exit code 3, not 2.
  ProcessResult r = vaxo({"device", "send", "-ga", "/nonexistent/gains.xml"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "File not found: /nonexistent/gains.xml\n");
  r = vaxo({"device", "send"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "No devices specified. Add --help for more information.\n");
  // No input and no --persist: nothing to send, no line, success; the reset still goes out.
  r = vaxo({"device", "send", "-ip", "10.0.0.5", "--dry-run"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  r = vaxo({"device", "send", "-ip", "10.0.0.5", "--dry-run", "--reset"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.starts_with("Sending reset command to /10.0.0.5:16665;0. Not waiting for ack.\n")) << r.out;
}

// 200,000 entries in a 400 KB gains file for one target: refused on their
// count before any module message is made, in bounded memory and time.
TEST(DeviceSendTest, AHugeGainsFileIsRefusedOnItsCountInBoundedMemory) {
  vaxo::testing::TempDirectory dir;
  std::string kp;
  for (int i = 0; i < 200000; ++i) kp.append(i == 0 ? "1" : " 1");
  const std::string gains = writeFile(dir.path(), "huge.xml", "<gains><position><kp>" + kp + "</kp></position></gains>\n");
  const double before = vaxo::testing::childrenProcessorSeconds();
  const ProcessResult r = vaxo({"device", "send", "-ip", "10.0.0.5", "-ga", gains, "--persist", "--dry-run"});
  const double seconds = vaxo::testing::childrenProcessorSeconds() - before;
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Gains contains 200000 devices. Expected 1.\n");
  EXPECT_EQ(r.out, "");
  // About 11 MB and 0.02 s here (the largest child so far includes xmllint),
  // what a file of one entry costs; one message per entry took 2.5 GB and 3
  // to 4 s.
  if (!vaxo::testing::kSanitized) {
    EXPECT_LT(usage.ru_maxrss, 100 * 1024);
  }
  const std::string one = writeFile(dir.path(), "one.xml", "<gains><position><kp>1</kp></position></gains>\n");
  const double oneBefore = vaxo::testing::childrenProcessorSeconds();
  ASSERT_EQ(vaxo({"device", "send", "-ip", "10.0.0.5", "-ga", one, "--persist", "--dry-run"}).exitCode, 0);
  const double oneSeconds = vaxo::testing::childrenProcessorSeconds() - oneBefore;
  EXPECT_LT(seconds, 10.0 * oneSeconds + 0.05) << seconds << " s, " << oneSeconds << " s for one entry";
}

// A gains file costs its bytes, read through the launcher inside a private
// network namespace in a bounded address space: 200,000 attributes on one
// element cost about twice what 100,000 cost, in processor time (libxml2
// compared each with every earlier one, 15 minutes), a file past the size bound is refused
// from its size, sparse ones of 2.2 and 4 GB included (read whole before,
// then 3.9 GB or a bare std::bad_alloc), and the file without attributes
// still sends what lxml reads in it.
TEST(DeviceSendTest, AGainsFileCostsItsBytesAndTooLargeOneNothing) {
  const ProcessResult probe = runProcess({"/usr/bin/unshare", "-rn", "true"});
  if (probe.exitCode != 0) GTEST_SKIP() << "no private network namespace here: " << probe.err;
  vaxo::testing::TempDirectory dir;
  const std::string control = gainsFile(dir.path(), 2);
  std::ifstream in(control, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t tag = text.find("<gains") + 6;
  std::string attributes;
  std::string eighth;
  for (int i = 0; i < 200000; ++i) {
    attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    if (i == 24999) eighth = attributes;
  }
  // Not given to xmllint, which takes minutes over it.
  const std::string many = (dir.path() / "attributes.xml").string();
  std::ofstream(many, std::ios::binary) << text.substr(0, tag) << attributes << text.substr(tag);
  const std::string fewer = (dir.path() / "eighth.xml").string();
  std::ofstream(fewer, std::ios::binary) << text.substr(0, tag) << eighth << text.substr(tag);
  // The size bound, 4 MiB, at and past it; the rest of the file is blanks after the root.
  constexpr std::size_t kBound = 4 * 1024 * 1024;
  const std::string atBound = writeFile(dir.path(), "bound.xml", text + std::string(kBound - text.size(), '\n'));
  const std::string pastBound = writeFile(dir.path(), "past.xml", text + std::string(kBound + 1 - text.size(), '\n'));
  const auto sparse = [&](const char* name, std::uintmax_t size) {
    const fs::path path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    fs::resize_file(path, size);
    return path.string();
  };
  const std::string sparse22 = sparse("sparse22.xml", 2'200'000'000);
  const std::string sparse4 = sparse("sparse4.xml", 4ull << 30);

  const auto dryRun = [&](const std::string& gains, double& seconds) {
    std::vector<std::string> argv = {"/usr/bin/unshare", "-rn"};
    // 256 MiB of address space: the refused files' sizes are far beyond it.
    if (!vaxo::testing::kSanitized) argv.insert(argv.end(), {"/bin/sh", "-c", "ulimit -v 262144 && exec \"$@\"", "sh"});
    argv.insert(argv.end(), {kVaxo, "device", "send", "-ip", "10.0.0.5", "-ip", "10.0.0.6", "-ga", gains, "--persist",
                             "--dry-run"});
    const double before = vaxo::testing::childrenProcessorSeconds();
    ProcessResult r = runProcess(argv, {}, std::chrono::seconds(120));
    seconds = vaxo::testing::childrenProcessorSeconds() - before;
    return r;
  };
  double seconds = 0;
  const ProcessResult sent = dryRun(control, seconds);
  ASSERT_EQ(sent.exitCode, 0) << sent.err;
  const fs::path printed = dir.path() / "printed.txt";
  std::ofstream(printed, std::ios::binary) << sent.out;
  const ProcessResult judged = runProcess({kPython, kGains, "check", control, printed.string(), "10.0.0.5", "10.0.0.6"});
  EXPECT_EQ(judged.exitCode, 0) << judged.err;

  const struct {
    const std::string& file;
    int exitCode;
    std::string out;
    std::string err;
  } cases[] = {
      {many, 0, sent.out, ""},
      {atBound, 0, sent.out, ""},
      {pastBound, 1, "", "Invalid gains XML: the file is too large\n"},
      {sparse22, 1, "", "Invalid gains XML: the file is too large\n"},
      {sparse4, 1, "", "Invalid gains XML: the file is too large\n"},
  };
  double manySeconds = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ProcessResult r = dryRun(c.file, seconds);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err.empty() ? std::string() : std::string(c.file) + ": " + c.err);
    if (&c.file == &many) manySeconds = seconds;
  }
  // 0.4 s for the attributes here; read in time quadratic in their number,
  // eight times the attributes would cost 64 times as much, where linear
  // reading costs about eight times (a margin of three for the caches).
  // Each the least of three runs, so that one slowed by other work does not decide.
  const auto secondsOf = [&](const std::string& gains) {
    double spent = 0;
    EXPECT_EQ(dryRun(gains, spent).exitCode, 0);
    return spent;
  };
  const double eighthSeconds = vaxo::testing::leastOf(3, [&] { return secondsOf(fewer); });
  manySeconds = std::min(manySeconds, vaxo::testing::leastOf(2, [&] { return secondsOf(many); }));
  EXPECT_LT(manySeconds, 24.0 * eighthSeconds + 0.05) << manySeconds << " s, " << eighthSeconds << " s for an eighth";
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  if (!vaxo::testing::kSanitized) {
    EXPECT_LT(usage.ru_maxrss, 100 * 1024);
  }
}

// Gains of a file built by lxml, entry i for target i or one for all: the
// printed JSON against what the script derives from the file itself.
TEST(DeviceSendTest, TheDryRunCarriesTheGainsLxmlReadsInTheFile) {
  vaxo::testing::TempDirectory dir;
  const struct {
    int modules;
    std::vector<std::string> targets;
  } cases[] = {{2, {"10.0.0.5", "10.0.0.6"}}, {1, {"10.0.0.5", "10.0.0.6", "10.0.0.7"}}, {3, {"10.0.0.7", "10.0.0.5", "10.0.0.6"}}};
  for (const auto& c : cases) {
    const std::string gains = gainsFile(dir.path(), c.modules);
    std::vector<std::string> arguments = {"device", "send", "-ga", gains, "--persist", "--dry-run"};
    for (const std::string& target : c.targets) arguments.insert(arguments.end(), {"-ip", target});
    const ProcessResult r = vaxo(arguments);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const fs::path printed = dir.path() / "printed.txt";
    std::ofstream(printed, std::ios::binary) << r.out;
    std::vector<std::string> check = {kPython, kGains, "check", gains, printed.string()};
    check.insert(check.end(), c.targets.begin(), c.targets.end());
    const ProcessResult judged = runProcess(check);
    EXPECT_EQ(judged.exitCode, 0) << c.modules << " modules: " << judged.err;
  }
}

// All three XML inputs and the persist flag: the printed JSON against what
// the script derives with lxml from the files, the gains merged last.
TEST(DeviceSendTest, TheDryRunCarriesWhatLxmlReadsInEveryXmlInput) {
  vaxo::testing::TempDirectory dir;
  const std::string driver = writeFile(dir.path(), "md.xml", kMotorDriver);
  const std::string safety = writeFile(dir.path(), "sp.xml", kSafety);
  const std::string gains = gainsFile(dir.path(), 2);
  const ProcessResult r = vaxo({"device", "send", "-ip", "10.0.0.5", "-ip", "10.0.0.6", "-md", driver, "-sp", safety,
                                "-ga", gains, "--persist", "--dry-run"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const fs::path printed = dir.path() / "printed.txt";
  std::ofstream(printed, std::ios::binary) << r.out;
  const ProcessResult judged =
      runProcess({kPython, kGains, "check-all", driver, safety, gains, printed.string(), "10.0.0.5", "10.0.0.6"});
  EXPECT_EQ(judged.exitCode, 0) << judged.err;
}

// The table of 1,218 gains files that mix texts, CDATA sections, comments,
// processing instructions, references and blanks, each with what the
// launcher of the build on libxml2's DOM sent for it: this launcher sends
// the same for every file, and where both refuse one as malformed XML only
// the words and the place of the fault may differ (the script compares).
TEST(DeviceSendTest, TheGainsTableIsSentAsTheEarlierBuildSentIt) {
  const ProcessResult r = runProcess({kPython, kGainsTable, "--check", kVaxo, kGainsTableFixture}, {},
                                     std::chrono::seconds(600));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "1198 read the same, 20 refused in other words, 0 otherwise\n");
  EXPECT_EQ(r.err, "");
}

// The gains, safety and motor-driver files of the encoding table, in every
// encoding and spelling of its name, through the dry run: each is read
// where libxml2 read it (a gains file's values as libxml2 has them) and
// refused where it refused it, and one in an encoding of several bytes a
// character besides UTF-8 and UTF-16 is refused by its name.
TEST(DeviceSendTest, TheEncodingTableIsReadAsLibxml2ReadIt) {
  const ProcessResult r = runProcess({kPython, VAXO_ENCODING_TABLE_SCRIPT, "--check", kVaxo, VAXO_ENCODING_TABLE}, {},
                                     std::chrono::seconds(300));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
}

// Python's reading of the dry run: every printed message as JSON, checked
// against what the script derives from the inputs on its own.
TEST(DeviceSendTest, TheDryRunPrintsWhatPythonDerivesFromTheInputs) {
  vaxo::testing::TempDirectory dir;
  const fs::path layout = dir.path() / "layout.json";
  std::ofstream(layout, std::ios::binary) << "{\"a\": \"\xc3\xa9\", \"b\": [0]}\n";
  const ProcessResult r = vaxo({"device", "send", "-ip", "10.0.0.5,10.0.0.6", "-ml", layout.string(), "--persist",
                                "--dry-run", "--reset"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const fs::path printed = dir.path() / "out.txt";
  std::ofstream(printed, std::ios::binary) << r.out;
  const ProcessResult check = runProcess(
      {kPython, "-c",
       "import base64, json, sys\n"
       "text = open(sys.argv[1], encoding='utf-8').read()\n"
       "layout = open(sys.argv[2], 'rb').read()\n"
       "decoder = json.JSONDecoder()\n"
       "messages, heads, at = [], [], 0\n"
       "while at < len(text):\n"
       "    end = text.index('\\n', at)\n"
       "    heads.append(text[at:end]); at = end + 1\n"
       "    value, at = decoder.raw_decode(text, at)\n"
       "    messages.append(value)\n"
       "    at = text.index('\\n', at) + 1 if text.find('\\n', at) >= 0 else len(text)\n"
       "expected = {'settings': {'persistAll': True, 'mobile': {'layoutVersionMajor': 1, 'layoutVersionMinor': 0,\n"
       "            'layoutSerializationType': 'JSON', 'layout': base64.b64encode(layout).decode()}}}\n"
       "assert heads == ['Sending message to /10.0.0.5:16665;0', 'Sending message to /10.0.0.6:16665;0',\n"
       "                 'Sending reset command to /10.0.0.5:16665;0. Not waiting for ack.',\n"
       "                 'Sending reset command to /10.0.0.6:16665;0. Not waiting for ack.'], heads\n"
       "assert messages == [expected, expected, {'reset': True}, {'reset': True}], messages\n",
       printed.string(), layout.string()});
  EXPECT_EQ(check.exitCode, 0) << check.err << r.out;
}

}  // namespace
