// The lookup command in process, against fake modules on loopback: columns,
// order, the JSON layout checked by Python's json, escaping of module texts,
// and that no thread of the lookup outlives the command.
#include "gui/tools/cli/lookup/lookup_cli.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gui/tools/cli/parser/command_line.hpp"
#include "lookup_fixture.hpp"
#include "subprocess.hpp"

namespace vaxo::gui::tools::cli::lookup {
namespace {

using vaxo::testing::CapturedRun;
using vaxo::testing::FakeEndpoint;
using vaxo::testing::fakeModule;
using vaxo::testing::kLoopbackAddress;
using vaxo::testing::LoopbackInterfaces;

// Builds a fresh command line for each call and runs it in this process, with the command pointed
// at the fake endpoint's port and bound to loopback. `interfaces` is declared before `line`, so it
// is destroyed after the command that `line` owns. With `up` false the command finds no networking
// interface to ask through.
CapturedRun lookup(std::vector<std::string> arguments, const FakeEndpoint& endpoint, bool up = true) {
  static const parser::CommandInfo kRoot{"vaxo", "root."};
  const LoopbackInterfaces interfaces(up);
  parser::CommandLine line(kRoot);
  auto command = std::make_unique<LookupCli>();
  command->setInterfaces(interfaces);
  command->setLookupPort(endpoint.port());
  command->setBindAddress(kLoopbackAddress);
  line.root().add(LookupCli::kInfo, std::move(command));
  // The command name goes in front without a program name: `{"--json"}` runs as `lookup --json`.
  arguments.insert(arguments.begin(), "lookup");
  return vaxo::testing::runCaptured(line, arguments);
}

// Python's reading of a JSON text: each device as [[key, value], ...],
// written back by json.dumps (ASCII only), or Python's error.
std::string pythonReads(const std::string& json) {
  // `mkstemp` overwrites the six X in place, so this has to be a writable array; afterwards it
  // holds the name of the created file.
  char path[] = "/tmp/vaxo-lookup-json-XXXXXX";
  const int fd = ::mkstemp(path);
  ::close(fd);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(path, std::ios::binary) << json;
  // Turning objects into lists of pairs keeps the key order and any repeated key; a plain dict
  // would fold repeats into one.
  const auto r = vaxo::testing::runProcess(
      {"/usr/bin/python3", "-c",
       "import json, sys\n"
       "data = json.load(open(sys.argv[1], encoding='utf-8'), object_pairs_hook=lambda pairs: pairs)\n"
       "print(json.dumps(data))",
       path});
  ::unlink(path);
  // An error comes back as text beginning "python: ", which can't equal an expected list, so a
  // failed parse shows its reason in the comparison.
  return r.exitCode == 0 ? r.out : "python: " + r.err;
}

// Linux lists each thread of the process as one entry in this directory; the name test leaves out
// "." and "..".
int threadCount() {
  int count = 0;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.';
    ::closedir(tasks);
  }
  return count;
}

TEST(LookupCliTest, TableListsTheModulesByFamilyThenName) {
  // The modules are handed over out of order, so neither the order given nor the sub-addresses
  // yield the expected rows: Leg comes first here and last in the table.
  FakeEndpoint endpoint({fakeModule(1, 11, "Leg", "Knee", "S-1"), fakeModule(2, 12, "Arm", "b", "S-2"),
                         fakeModule(3, 13, "Arm", "B", "S-3"), fakeModule(4, 14, "Arm", "a", "S-4")});
  const CapturedRun r = lookup({}, endpoint);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  // Code unit order: upper case before lower case.
  EXPECT_EQ(r.out,
            "┌────────┬──────┬────────┬──────┬────────────┐\n"
            "│Family  │Name  │Serial  │Type  │Controller  │\n"
            "├────────┼──────┼────────┼──────┼────────────┤\n"
            "│Arm     │B     │S-3     │      │            │\n"
            "│Arm     │a     │S-4     │      │            │\n"
            "│Arm     │b     │S-2     │      │            │\n"
            "│Leg     │Knee  │S-1     │      │            │\n"
            "└────────┴──────┴────────┴──────┴────────────┘\n")
      << r.out;
  // Ten requests, all to every device behind the endpoint.
  EXPECT_EQ(endpoint.requestSubAddresses(), std::vector<std::int32_t>(10, 16383));
}

TEST(LookupCliTest, JsonLayoutIsFixedAndReadsBack) {
  FakeEndpoint endpoint({fakeModule(1, 11, "Arm", "Base", "S-1"), fakeModule(2, 12, "Arm", "Elbow", "S-2")});
  const CapturedRun r = lookup({"--json"}, endpoint);
  EXPECT_EQ(r.code, 0);
  // Compared byte for byte, as the Python reading below drops white space and would accept a
  // different layout.
  EXPECT_EQ(r.out,
            "[\n {\n\t\"Family\": \"Arm\",\n\t\"Name\": \"Base\",\n\t\"Serial\": \"S-1\",\n\t\"Type\": \"\",\n"
            "\t\"Controller\": \"\"\n  }, {\n\t\"Family\": \"Arm\",\n\t\"Name\": \"Elbow\",\n\t\"Serial\": \"S-2\",\n"
            "\t\"Type\": \"\",\n\t\"Controller\": \"\"\n  }\n]\n");
  EXPECT_EQ(pythonReads(r.out),
            "[[[\"Family\", \"Arm\"], [\"Name\", \"Base\"], [\"Serial\", \"S-1\"], [\"Type\", \"\"], "
            "[\"Controller\", \"\"]], [[\"Family\", \"Arm\"], [\"Name\", \"Elbow\"], [\"Serial\", \"S-2\"], "
            "[\"Type\", \"\"], [\"Controller\", \"\"]]]\n");
}

TEST(LookupCliTest, NoModulesGiveTheEmptyTableAndTheEmptyList) {
  FakeEndpoint endpoint({});
  CapturedRun r = lookup({"--json"}, endpoint);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "[\n\n]\n");
  EXPECT_EQ(pythonReads(r.out), "[]\n");
  // `received()` is a running total, so the count after the JSON run is the baseline: the run
  // without interfaces must add no request to it.
  const int sent = endpoint.received();
  r = lookup({}, endpoint, /*up=*/false);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "[Warning]: could not find any networking interfaces for lookup\n");
  EXPECT_EQ(r.out,
            "┌────────┬──────┬────────┬──────┬────────────┐\n"
            "│Family  │Name  │Serial  │Type  │Controller  │\n"
            "├────────┼──────┼────────┼──────┼────────────┤\n"
            "└────────┴──────┴────────┴──────┴────────────┘\n");
  EXPECT_EQ(endpoint.received(), sent);
}

TEST(LookupCliTest, ColumnGroupsFollowTheFixedColumnsInTheirOrder) {
  vaxo::testing::FakeModule module = fakeModule(5, 11, "Arm", "Base", "S-1");
  // Printed from the highest of six bytes down: 01:23:45:67:89:AB.
  module.mac = 0x0123456789AB;
  // The highest byte comes first here too: C0, A8, 01, 0C give 192.168.1.12.
  module.ip = 0xC0A8010C;
  // Microseconds: 93,784 s is 86,400 + 2 * 3,600 + 3 * 60 + 4, shown as "1d 2h 3m 4s".
  module.txTime = 93'784'000'000;
  FakeEndpoint endpoint({module});
  CapturedRun r = lookup({"--json", "-stats", "-fw"}, endpoint);
  EXPECT_EQ(pythonReads(r.out),
            "[[[\"Family\", \"Arm\"], [\"Name\", \"Base\"], [\"Serial\", \"S-1\"], [\"Type\", \"\"], "
            "[\"Controller\", \"\"], [\"Uptime\", \"1d 2h 3m 4s\"], [\"Firmware Mode\", \"Unknown\"], "
            "[\"Firmware Type\", \"\"], [\"Firmware Revision\", \"\"], [\"Application hash\", \"\"], "
            "[\"Bootloader hash\", \"\"]]]\n");
  // The address column joins the endpoint's address and port with the module's sub-address, 5
  // here; the port is known only at run time, so the expected text is put together from it.
  r = lookup({"--json", "--network"}, endpoint);
  EXPECT_EQ(pythonReads(r.out),
            "[[[\"Family\", \"Arm\"], [\"Name\", \"Base\"], [\"Serial\", \"S-1\"], [\"Type\", \"\"], "
            "[\"Controller\", \"\"], [\"Device Address\", \"127.0.0.1:" + std::to_string(endpoint.port()) +
                ";5\"], [\"Mac\", \"01:23:45:67:89:AB\"], [\"InetAddress\", \"192.168.1.12\"], "
                "[\"Netmask\", \"0.0.0.0\"], [\"Address Mode\", \"Unknown\"]]]\n");
}

TEST(LookupCliTest, ModuleTextsAreDataInTheTableAndInJson) {
  FakeEndpoint endpoint({fakeModule(1, 11, "A\"rm", "Q\"uote\\back", "S\x1b[31mred"),
                         fakeModule(2, 12, "A\"rm", "[red]tag\x7f", "tab\there")});
  CapturedRun r = lookup({"--json"}, endpoint);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(pythonReads(r.out),
            "[[[\"Family\", \"A\\\"rm\"], [\"Name\", \"Q\\\"uote\\\\back\"], [\"Serial\", \"S\\u001b[31mred\"], "
            "[\"Type\", \"\"], [\"Controller\", \"\"]], [[\"Family\", \"A\\\"rm\"], [\"Name\", \"[red]tag\\u007f\"], "
            "[\"Serial\", \"tab\\there\"], [\"Type\", \"\"], [\"Controller\", \"\"]]]\n");
  r = lookup({}, endpoint);
  EXPECT_EQ(r.code, 0);
  // Markup stays text, control characters become U+FFFD, nothing styles the terminal.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x7f'), std::string::npos);
  // This is the longest name, 11 characters, so just the two spaces of column padding follow it.
  EXPECT_NE(r.out.find("│Q\"uote\\back  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("│[red]tag\xEF\xBF\xBD"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("│S\xEF\xBF\xBD[31mred"), std::string::npos) << r.out;
  // A hex escape in a literal runs on through every hex digit, and ends here because "h" is none;
  // text starting with a digit or a to f would need a split literal.
  EXPECT_NE(r.out.find("│tab\xEF\xBF\xBDhere"), std::string::npos) << r.out;
}

TEST(LookupCliTest, NoThreadOfTheLookupOutlivesTheCommand) {
  FakeEndpoint endpoint({fakeModule(1, 11, "Arm", "Base")});
  // Taken once the endpoint exists, so threads it may run count on both sides. By the second count
  // `lookup` has returned and destroyed the command, while the endpoint is still alive.
  const int before = threadCount();
  const CapturedRun r = lookup({}, endpoint);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(threadCount(), before);
}

}  // namespace
}  // namespace vaxo::gui::tools::cli::lookup
