// `vaxo lookup` as the user runs it, through the built launcher, against
// `vaxo imitation` in a private network namespace made for the test (a veth
// pair on 192.0.2.0/24): nothing reaches the machine's real network. The
// tests skip where namespaces cannot be made.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sanitized.hpp"
#include "subprocess.hpp"

namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;

const std::string kVaxo = VAXO_BINARY;
const std::string kPrivateNetwork = std::string(VAXO_SCRIPTS) + "/private-network";
const std::string kWithImitation = std::string(VAXO_SCRIPTS) + "/with-imitation";
constexpr int kNoNamespaces = 3;

// `vaxo lookup <arguments>` in the namespace while the simulator serves the modules.
ProcessResult lookupWith(const std::string& names, const std::string& family, std::vector<std::string> command,
                         const std::vector<std::string>& environment = {}) {
  std::vector<std::string> argv = {kPrivateNetwork, kWithImitation, kVaxo, names, family};
  argv.insert(argv.end(), command.begin(), command.end());
  return runProcess(argv, environment);
}

std::vector<std::string> lookup(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {kVaxo, "lookup"});
  return arguments;
}

// Python's reading of a JSON text, written back by json.dumps, or its error.
std::string pythonReads(const std::string& json) {
  char path[] = "/tmp/vaxo-lookup-e2e-XXXXXX";
  const int fd = ::mkstemp(path);
  ::close(fd);
  std::ofstream(path, std::ios::binary) << json;
  const ProcessResult r = runProcess(
      {"/usr/bin/python3", "-c",
       "import json, sys\n"
       "print(json.dumps(json.load(open(sys.argv[1], encoding='utf-8'), object_pairs_hook=lambda p: p)))",
       path});
  ::unlink(path);
  return r.exitCode == 0 ? r.out : "python: " + r.err;
}

class LookupEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ProcessResult probe = runProcess({kPrivateNetwork, "true"});
    if (probe.exitCode == kNoNamespaces) GTEST_SKIP() << "no private network namespace here: " << probe.err;
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
  }
};

TEST_F(LookupEndToEndTest, TheTableShowsExactlyTheSimulatedModules) {
  const ProcessResult r = lookupWith("J2,J1,J3", "Arm", lookup({}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "┌────────┬──────┬────────┬───────────┬────────────┐\n"
            "│Family  │Name  │Serial  │Type       │Controller  │\n"
            "├────────┼──────┼────────┼───────────┼────────────┤\n"
            "│Arm     │J1    │IM-2    │Imitation  │            │\n"
            "│Arm     │J2    │IM-1    │Imitation  │            │\n"
            "│Arm     │J3    │IM-3    │Imitation  │            │\n"
            "└────────┴──────┴────────┴───────────┴────────────┘\n");
}

TEST_F(LookupEndToEndTest, JsonNamesEveryModuleAndItsAddressBehindTheEndpoint) {
  const ProcessResult r = lookupWith("J1,J2,J3,J4", "Arm", lookup({"--json", "--network"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string read = pythonReads(r.out);
  for (int i = 0; i < 4; ++i) {
    const std::string entry = "[[\"Family\", \"Arm\"], [\"Name\", \"J" + std::to_string(i + 1) +
                              "\"], [\"Serial\", \"IM-" + std::to_string(i + 1) +
                              "\"], [\"Type\", \"Imitation\"], [\"Controller\", \"\"], [\"Device Address\", "
                              "\"192.0.2.2:16665;" + std::to_string(i) + "\"]";
    EXPECT_NE(read.find(entry), std::string::npos) << read;
  }
  EXPECT_EQ(read.find("J5"), std::string::npos);
}

TEST_F(LookupEndToEndTest, QuotesAndBackslashesInNamesStillGiveValidJson) {
  const ProcessResult r = lookupWith("Q\"uote,Back\\slash,[red]x", "A\"rm", lookup({"--json"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(pythonReads(r.out),
            "[[[\"Family\", \"A\\\"rm\"], [\"Name\", \"Back\\\\slash\"], [\"Serial\", \"IM-2\"], "
            "[\"Type\", \"Imitation\"], [\"Controller\", \"\"]], [[\"Family\", \"A\\\"rm\"], "
            "[\"Name\", \"Q\\\"uote\"], [\"Serial\", \"IM-1\"], [\"Type\", \"Imitation\"], [\"Controller\", \"\"]], "
            "[[\"Family\", \"A\\\"rm\"], [\"Name\", \"[red]x\"], [\"Serial\", \"IM-3\"], [\"Type\", \"Imitation\"], "
            "[\"Controller\", \"\"]]]\n");
}

TEST_F(LookupEndToEndTest, ColourOnlyOnATerminalAndNeverWithNoColor) {
  // The colour switches of the test's own environment are left out; `script`
  // gives the command a terminal of its own.
  const std::vector<std::string> clean = {"env", "-u", "NO_COLOR", "-u", "CLICOLOR_FORCE", "-u", "FORCE_COLOR",
                                          "TERM=xterm-256color"};
  const auto run = [&](std::vector<std::string> command) {
    command.insert(command.begin(), clean.begin(), clean.end());
    return lookupWith("J1", "Arm", command);
  };
  const ProcessResult coloured = run({"script", "-qec", kVaxo + " lookup", "/dev/null"});
  ASSERT_EQ(coloured.exitCode, 0) << coloured.err;
  EXPECT_NE(coloured.out.find('\x1b'), std::string::npos);
  const ProcessResult plain = run({"NO_COLOR=1", "script", "-qec", kVaxo + " lookup", "/dev/null"});
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(plain.out.find("J1"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos) << plain.out;
  const ProcessResult piped = run(lookup({}));
  EXPECT_NE(piped.out.find("J1"), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find('\x1b'), std::string::npos) << piped.out;
}

// Hand-built answers from the peer namespace: Python writes the protobuf
// bytes itself, one frame per module, for every datagram it receives. The
// first module's name is no UTF-8 and its lower position limit has no
// offset; the second is plain.
constexpr const char* kMalformedModules = R"(
import socket, sys
def varint(n):
    out = bytearray()
    while True:
        low, n = n & 0x7F, n >> 7
        out.append(low | (0x80 if n else 0))
        if not n:
            return bytes(out)
def field(number, wire, payload):
    tag = varint(number << 3 | wire)
    return tag + (varint(len(payload)) + payload if wire == 2 else payload)
def reply(sub, sender, name, serial, settings_extra=b''):
    names = field(1, 2, name) + field(2, 2, b'Arm')
    root = field(1, 0, varint(sender)) + field(20, 2, field(1, 2, names) + settings_extra)
    root += field(1012, 2, field(1, 2, serial))
    body = bytes([0x10]) + varint(sub) + root
    return len(body).to_bytes(2, 'big') + body
offsetless = field(3, 2, field(7, 2, field(1, 0, varint(2))))
replies = [reply(1, 101, b'J\xff1', b'S-1', offsetless), reply(2, 102, b'J2', b'S-2')]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(('0.0.0.0', 16665))
open(sys.argv[1], 'w').write('ready')
while True:
    data, peer = s.recvfrom(2048)
    for r in replies:
        s.sendto(r, peer)
)";

// `vaxo lookup <arguments>` in the namespace while the Python modules answer
// from the peer one.
ProcessResult lookupWithPythonModules(const std::string& script, const std::vector<std::string>& arguments) {
  std::string command = kVaxo + " lookup";
  for (const std::string& argument : arguments) command += " " + argument;
  const std::string driver =
      "state=$(mktemp -d)\n"
      "$VAXO_PEER /usr/bin/python3 -c \"$MODULES\" \"$state/ready\" & modules=$!\n"
      "for _ in $(seq 250); do [ -s \"$state/ready\" ] && break; sleep 0.02; done\n" +
      command +
      "\n"
      "code=$?\n"
      "kill $modules; wait $modules 2>/dev/null; rm -rf \"$state\"\n"
      "exit $code\n";
  return runProcess({kPrivateNetwork, "/usr/bin/bash", "-c", driver}, {"MODULES=" + script});
}

// A module whose name is no UTF-8 or whose limit lacks its offset still
// shows, its name with U+FFFD; each malformed field is told of once for the
// whole run, though ten requests bring it back ten times.
TEST_F(LookupEndToEndTest, AModuleWithAMalformedFieldIsListedAndToldOfOnce) {
  const ProcessResult r = lookupWithPythonModules(kMalformedModules, {"--json", "--network"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(pythonReads(r.out),
            "[[[\"Family\", \"Arm\"], [\"Name\", \"J2\"], [\"Serial\", \"S-2\"], [\"Type\", \"\"], "
            "[\"Controller\", \"\"], [\"Device Address\", \"192.0.2.2:16665;2\"], [\"Mac\", \"FF:FF:FF:FF:FF:FF\"], "
            "[\"InetAddress\", \"0.0.0.0\"], [\"Netmask\", \"0.0.0.0\"], [\"Address Mode\", \"Unknown\"]], "
            "[[\"Family\", \"Arm\"], [\"Name\", \"J\\ufffd1\"], [\"Serial\", \"S-1\"], [\"Type\", \"\"], "
            "[\"Controller\", \"\"], [\"Device Address\", \"192.0.2.2:16665;1\"], [\"Mac\", \"FF:FF:FF:FF:FF:FF\"], "
            "[\"InetAddress\", \"0.0.0.0\"], [\"Netmask\", \"0.0.0.0\"], [\"Address Mode\", \"Unknown\"]]]\n")
      << r.out;
  EXPECT_EQ(r.err,
            "Kept an incoming message with a malformed field (settings.actuator.min_position: missing offset in "
            "high res position, read as NaN)\n"
            "Kept an incoming message with a malformed field (settings.name.name: Invalid UTF-8, read with U+FFFD)\n");
}

// A hostile module that answers the first request with 3,000 replies longer
// than a lookup reads, of ever new sizes and from three ports, then with
// frames whose headers name sub-addresses past the last and frames cut
// short, 500 of each.
constexpr const char* kFloodingModule = R"(
import socket, sys
def varint(n):
    out = bytearray()
    while True:
        low, n = n & 0x7F, n >> 7
        out.append(low | (0x80 if n else 0))
        if not n:
            return bytes(out)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(('0.0.0.0', 16665))
others = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(2)]
open(sys.argv[1], 'w').write('ready')
data, peer = s.recvfrom(2048)
senders = [s] + others
for i in range(3000):
    senders[i % 3].sendto(bytes([i & 0xFF]) * (1501 + i % 499), peer)
for i in range(500):
    body = bytes([0x10]) + varint(16384 + i) + b'\x08\x01'
    s.sendto(len(body).to_bytes(2, 'big') + body, peer)
for i in range(500):
    s.sendto((i + 10).to_bytes(2, 'big') + b'\x08\x01', peer)
while True:
    s.recvfrom(2048)
)";

// Each kind of dropped datagram is told once, the oversized ones then
// counted in one line as the lookup ends, however many sizes and senders
// the flood has: a handful of lines, not thousands.
TEST_F(LookupEndToEndTest, AFloodOfOversizedRepliesIsToldOnceWithItsCount) {
  const ProcessResult r = lookupWithPythonModules(kFloodingModule, {});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(r.err);
  const std::regex first("Dropped a UDP datagram of (1[5-9][0-9][0-9]) bytes from 192\\.0\\.2\\.2:[0-9]+: longer than "
                         "1500 bytes");
  const std::regex total("Dropped ([0-9]+) UDP datagrams longer than 1500 bytes in all");
  int firsts = 0;
  int totals = 0;
  int count = 0;
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) {
    all.push_back(line);
    std::smatch m;
    if (std::regex_match(line, m, first)) {
      ++firsts;
      EXPECT_GT(std::stoi(m[1]), 1500) << line;
    } else if (std::regex_match(line, m, total)) {
      ++totals;
      count = std::stoi(m[1]);
    }
  }
  EXPECT_EQ(firsts, 1) << r.err;
  EXPECT_EQ(totals, 1) << r.err;
  // A loaded machine may drop some of the flood in the kernel already.
  EXPECT_GE(count, 2) << r.err;
  EXPECT_LE(count, 3000) << r.err;
  EXPECT_LE(all.size(), 6U) << r.err;
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(std::regex_match(all.back(), total)) << "the count comes last: " << r.err;
}

// The simulator in the peer namespace; a peer here asks it over the veth
// pair to rename J2 to 1,400 characters, then to "K2", and the lookup runs
// after each; the simulator's standard error follows the lookups' output.
constexpr const char* kRenamedSimulator = R"sh(
state=$(mktemp -d)
XDG_CONFIG_HOME=$state $VAXO_PEER "$VAXO" imitation -n J1,J2 -f Arm --senderid 7 >"$state/out" 2>"$state/err" &
sim=$!
for _ in $(seq 250); do grep -qs "Starting UDP server on port" "$state/out" && break; sleep 0.02; done
for name in $(printf 'n%.0s' $(seq 1400)) K2; do
  /usr/bin/python3 -c "$RENAME" "$name"
  "$VAXO" lookup --json
  echo "exit $?"
done
kill $sim; wait $sim
cat "$state/err" >&2
rm -rf "$state"
)sh";

// A rename of J2, at sub-address 1 of the simulator.
constexpr const char* kRename = R"(
import socket, sys, time
def varint(n):
    out = bytearray()
    while True:
        low, n = n & 0x7F, n >> 7
        out.append(low | (0x80 if n else 0))
        if not n:
            return bytes(out)
def field(number, payload):
    return varint(number << 3 | 2) + varint(len(payload)) + payload
body = bytes([0x20, 0x01]) + field(20, field(1, field(1, sys.argv[1].encode())))
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.sendto(len(body).to_bytes(2, 'big') + body, ('192.0.2.2', 16665))
time.sleep(0.2)
)";

// A rename that would make the module's replies longer than a lookup reads
// is not applied and is told on the simulator's error stream: the module
// stays visible under its name; a rename that fits is taken.
TEST_F(LookupEndToEndTest, ARenameTooLongForALookupLeavesTheModuleVisible) {
  const ProcessResult r = runProcess({kPrivateNetwork, "/usr/bin/bash", "-c", kRenamedSimulator},
                                     {"VAXO=" + kVaxo, "RENAME=" + std::string(kRename)});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::size_t second = r.out.find("exit 0\n");
  ASSERT_NE(second, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("exit 0\n", second + 1), std::string::npos) << r.out;
  const std::string refused = r.out.substr(0, second);
  const std::string renamed = r.out.substr(second);
  EXPECT_NE(refused.find("\"Name\": \"J1\""), std::string::npos) << refused;
  EXPECT_NE(refused.find("\"Name\": \"J2\""), std::string::npos) << refused;
  EXPECT_EQ(refused.find("nnnn"), std::string::npos) << refused;
  EXPECT_NE(renamed.find("\"Name\": \"K2\""), std::string::npos) << renamed;
  EXPECT_NE(renamed.find("exit 0\n"), std::string::npos) << renamed;
  EXPECT_EQ(r.err.find("Dropped"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Name and family too long for a lookup reply: a rename to a name of 1400 bytes and a family "
                       "of 3 bytes would make replies of up to "),
            std::string::npos)
      << r.err;
}

// Two simulators of one user, each in a peer namespace of its own behind its
// own veth pair (192.0.2.0/25 and 192.0.2.128/25), sharing the stored
// sender id of one throw-away preference store, then `vaxo lookup` here.
constexpr const char* kTwoSimulatorsOfOneUser = R"sh(set -euo pipefail
# Two peer namespaces, each behind a veth pair of its own half of 192.0.2.0/24.
peers=()
trap 'kill "${peers[@]}" 2>/dev/null || true' EXIT
own=$(readlink /proc/self/ns/net)
for i in 0 1; do
  unshare -n sleep infinity & peers+=($!)
  for _ in $(seq 100); do [ "$(readlink /proc/${peers[$i]}/ns/net 2>/dev/null)" != "$own" ] && break; sleep 0.01; done
  base=$((i * 128))
  ip link add h$i type veth peer name p$i
  ip link set p$i netns "${peers[$i]}"
  ip addr add 192.0.2.$((base + 1))/25 brd + dev h$i
  ip link set h$i up
  nsenter -t "${peers[$i]}" -n ip addr add 192.0.2.$((base + 2))/25 brd + dev p$i
  nsenter -t "${peers[$i]}" -n ip link set p$i up
done
state=$(mktemp -d)
names=(J1,J2 K1,K2)
sims=()
for i in 0 1; do
  XDG_CONFIG_HOME=$state nsenter -t "${peers[$i]}" -n "$VAXO" imitation -n "${names[$i]}" -f Arm >"$state/$i.log" 2>&1 & sims+=($!)
  for _ in $(seq 250); do grep -qs "Starting UDP server on port" "$state/$i.log" && break; sleep 0.02; done
done
set +e
"$VAXO" lookup --json --network
code=$?
kill "${sims[@]}"; wait "${sims[@]}" 2>/dev/null
rm -rf "$state"
exit $code
)sh";

// The registry merges one sender id into one device, so the lookup says so,
// once, naming both addresses of the first shared id and counting the rest.
TEST_F(LookupEndToEndTest, TwoSimulatorsOfOneUserAreNotMergedSilently) {
  const ProcessResult r = runProcess({"/usr/bin/unshare", "-rn", "/usr/bin/bash", "-c", kTwoSimulatorsOfOneUser}, {"VAXO=" + kVaxo});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(pythonReads(r.out).find("[\"Family\", \"Arm\"]"), std::string::npos) << r.out;
  // Module i of each simulator has sub-address i and the id base | i << 32.
  const std::regex warning(
      "\\[Warning\\]: two modules answered with the sender id ([0-9a-f]+), from 192\\.0\\.2\\.(2|130):16665;([01]) "
      "and from 192\\.0\\.2\\.(2|130):16665;([01]), and so did 1 more sender id; each is listed as one device");
  std::istringstream lines(r.err);
  int told = 0;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, warning)) << r.err;
    EXPECT_NE(m[2], m[4]) << line;
    EXPECT_EQ(m[3], m[5]) << line;
    ++told;
  }
  EXPECT_EQ(told, 1) << r.err;
}

// The simulator with the most modules a lookup keeps, in this namespace,
// so that it is reached through two addresses (the veth's broadcast and
// loopback), then five lookups one after the other. Each prints
// "run <i> rows <n> warnings <w>"; then the time until the simulator's
// receive queue is empty is printed, or "not drained".
const char* const kBackToBackLookups = R"sh(
ip link set lo up
names=$(seq -f 'M%g' 1 4096 | paste -sd,)
state=$(mktemp -d)
XDG_CONFIG_HOME=$state "$VAXO" imitation -n "$names" -f Arm --senderid 7 >"$state/sim.out" 2>"$state/sim.err" &
sim=$!
for _ in $(seq 3000); do grep -qs "Starting UDP server on port" "$state/sim.out" && break; sleep 0.02; done
queue() { awk '$2 ~ /:4119$/ { split($5, q, ":"); print q[2] }' /proc/net/udp; }
for i in 1 2 3 4 5; do
  "$VAXO" lookup --json >"$state/l.json" 2>"$state/l.err"
  echo "run $i rows $(grep -c '"Name"' "$state/l.json") warnings $(grep -c 'two modules answered' "$state/l.err")"
  grep 'two modules answered' "$state/l.err" | head -1
done
drained="not drained"
for t in $(seq 0 200); do [ "$(queue)" = 00000000 ] && { drained="drained after $((t * 20)) ms"; break; }; sleep 0.02; done
echo "$drained"
kill -TERM $sim; wait $sim
echo "simulator errors $(wc -l <"$state/sim.err")"
rm -rf "$state"
)sh";

// Lookups one after the other against 4096 modules each find the modules,
// as the first one does: the simulator answers a request repeated while its
// replies to it are still going out with those replies, so no backlog
// builds up, and its queue is empty soon after the last lookup ends. The
// one simulator reached through two addresses shares all its sender ids,
// which each lookup tells once, with the count.
TEST_F(LookupEndToEndTest, BackToBackLookupsOfTheLargestSimulatorFindItsModules) {
  // A throughput bound: the simulator of an unoptimised sanitizer build
  // answers thousands of modules many times slower than a lookup asks.
  if (vaxo::testing::kSanitized) GTEST_SKIP() << "a bound on the speed of the optimised build";
  const ProcessResult r =
      runProcess({kPrivateNetwork, "bash", "-c", kBackToBackLookups}, {"VAXO=" + kVaxo}, std::chrono::seconds(240));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::regex run("run ([1-5]) rows ([0-9]+) warnings ([0-9]+)");
  const std::regex told("\\[Warning\\]: two modules answered with the sender id [0-9a-f]+, from [0-9.:;]+ and from "
                        "[0-9.:;]+, and so did [0-9]+ more sender ids; each is listed as one device");
  std::istringstream lines(r.out);
  int runs = 0;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, run)) {
      ++runs;
      // An idle machine finds all 4096 in each run, a simulator that falls
      // behind a backlog none from the third run on. A loaded lookup misses
      // replies its socket has no room for, and with them every shared one.
      EXPECT_GE(std::stoi(m[2]), 1024) << r.out;
      EXPECT_LE(std::stoi(m[3]), 1) << r.out;
    } else if (line.starts_with("[Warning]")) {
      EXPECT_TRUE(std::regex_match(line, told)) << line;
    }
  }
  EXPECT_EQ(runs, 5) << r.out;
  // Within a second on any machine; the bound is four.
  const std::regex drained("drained after ([0-9]+) ms");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, drained)) << r.out;
  EXPECT_LE(std::stoi(m[1]), 4000) << r.out;
  EXPECT_NE(r.out.find("simulator errors 0"), std::string::npos) << r.out;
}

TEST(LookupCommandLineTest, HelpVersionAndSyntaxErrors) {
  for (const char* help : {"-h", "--help"}) {
    const ProcessResult r = runProcess({kVaxo, "lookup", help});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.starts_with("Usage: vaxo lookup [OPTIONS]\nlists devices currently on the network.\n")) << r.out;
    for (const char* option : {"-stats, --statistics", "-fw, --firmware", "-net, --network", "--json"}) {
      EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(r.err, "");
  }
  const ProcessResult version = runProcess({kVaxo, "lookup", "-V"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("VAXO CLI v")) << version.out;
  for (const auto& wrong : std::vector<std::vector<std::string>>{{kVaxo, "lookup", "--bogus"},
                                                                 {kVaxo, "lookup", "extra"},
                                                                 {kVaxo, "--verbose", "lookup"}}) {
    const ProcessResult r = runProcess(wrong);
    EXPECT_EQ(r.exitCode, 2) << wrong.back();
    EXPECT_NE(r.err.find("Usage: vaxo"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
