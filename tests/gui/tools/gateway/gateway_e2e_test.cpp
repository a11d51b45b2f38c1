// The gateway programs as a user runs them on a module network: in a
// private network namespace made for the test (a veth pair on
// 192.0.2.0/24, the modules behind 192.0.2.2), with the client a Python
// socket on this side. Nothing reaches the machine's real network; the
// tests skip where namespaces cannot be made.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/protos/core/root_message.hpp"
#include "sub_header_frames.hpp"
#include "subprocess.hpp"

namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;

const std::string kVaxo = VAXO_BINARY;
const std::string kGateway = VAXO_GATEWAY;
const std::string kGatewayClient = VAXO_GATEWAY_CLIENT;
const std::string kPrivateNetwork = std::string(VAXO_SCRIPTS) + "/private-network";
const std::string kWithImitation = std::string(VAXO_SCRIPTS) + "/with-imitation";
const std::string kFlood = VAXO_UDP_FLOOD;
constexpr int kNoNamespaces = 3;

// Sends one datagram (hex) to host:port and prints every answer in hex,
// one a line, until none came for a second, or, given a count, until that
// many came (however slowly: a loaded machine delays the relay); with
// "count", receives on
// port 16665 of every address for the given seconds and prints the count.
const char* const kPythonPeer = R"(
import socket, sys, time
if sys.argv[1] == 'count':
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(('', 16665))
    s.settimeout(0.2)
    open(sys.argv[3], 'w').close()
    n, end = 0, time.time() + float(sys.argv[2])
    while time.time() < end:
        try:
            s.recvfrom(2048)
            n += 1
        except socket.timeout:
            pass
    print(n)
    sys.exit(0)
host, port, frame = sys.argv[1], int(sys.argv[2]), bytes.fromhex(sys.argv[3])
expected = int(sys.argv[4]) if len(sys.argv) > 4 else None
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(1.0 if expected is None else 40.0)
s.sendto(frame, (host, port))
received = 0
try:
    while expected is None or received < expected:
        data, _ = s.recvfrom(2048)
        print(data.hex())
        received += 1
except socket.timeout:
    pass
)";

// A module that answers every datagram with a frame whose length runs past
// its end, then with a sound frame from sub-address 3.
const char* const kGarbageModule = R"(
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(('', 16665))
open(sys.argv[1], 'w').close()
while True:
    _, peer = s.recvfrom(2048)
    s.sendto(bytes.fromhex('00401005'), peer)
    s.sendto(bytes.fromhex('000410032000'), peer)
)";

// forge(source, sport, destination, dport, payload): a datagram sent with a
// source of its choosing (tests/support/wire_frames.py).
const char* const kForge =
    "import sys\nsys.path.insert(0, '" VAXO_TEST_SUPPORT_SOURCE "')\nfrom wire_frames import forged_udp as forge\n";

// A module on 192.0.2.2:16665 that answers every request first with replies
// forged from the network's own address and its broadcast address, then
// with a sound one of its own (sender id 5).
const char* const kForgingModule = R"(
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(('', 16665))
open(sys.argv[1], 'w').close()
while True:
    _, peer = s.recvfrom(2048)
    for source in ('192.0.2.255', '192.0.2.0'):
        forge(source, 16665, peer[0], peer[1], bytes.fromhex('00020863'))
    s.sendto(bytes.fromhex('00020805'), peer)
)";

// A client of its own that refuses nothing the gateway does: 3,000 frames
// whose destinations are past the last sub-address, each a failure text of
// its own, paced by a broadcast answered every 50, then a datagram longer
// than the gateway relays, then 64 more clients (one past the table).
// Prints the count of clients answered.
const char* const kRefusedClient = "import sys\nsys.path.insert(0, '" VAXO_TEST_SUPPORT_SOURCE "')\n" R"(
import socket
from wire_frames import varint
gateway = ('192.0.2.1', int(sys.argv[1]))
broadcast = bytes.fromhex(sys.argv[2])
def ask(s, timeout):
    s.settimeout(timeout)
    s.sendto(broadcast, gateway)
    try:
        s.recvfrom(2048)
        return True
    except socket.timeout:
        return False
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for i in range(3000):
    body = b'\x20' + varint(16384 + i) + b'\x08\x01'
    s.sendto(len(body).to_bytes(2, 'big') + body, gateway)
    if i % 50 == 49 and not ask(s, 40):
        sys.exit('no answer after %d refusals' % (i + 1))
s.sendto(bytes(1600), gateway)
if not ask(s, 40):
    sys.exit('no answer after the long datagram')
others = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(64)]
answered = 1 + sum(ask(o, 40 if i < 63 else 1) for i, o in enumerate(others))
print('clients answered', answered)
)";

// The shell text that waits until the condition holds: an event, polled,
// for up to 40 seconds, which only a stuck program takes.
std::string waitUntil(const std::string& condition) {
  return "for _ in $(seq 2000); do " + condition + " && break; sleep 0.02; done\n";
}

// Starts a gateway program in the background, its output in files, and
// waits until it relays: the shell text for it. The program prints its
// addresses before it binds its port, so a port given is waited for too,
// in this namespace's socket table.
std::string startGateway(const std::string& name, const std::string& command, const std::string& ready,
                         const std::string& port = "") {
  std::string text = command + " >/tmp/$$." + name + ".out 2>/tmp/$$." + name + ".err & " + name + "=$!\n" +
                     waitUntil("grep -q '" + ready + "' /tmp/$$." + name + ".out");
  if (!port.empty()) text += waitUntil("grep -q \":$(printf %04X " + port + ") \" /proc/net/udp");
  return text;
}

std::string stopGateway(const std::string& name) {
  return "kill -TERM $" + name + "; wait $" + name + "\n" + "echo '--- " + name + " out'; cat /tmp/$$." + name +
         ".out; echo '--- " + name + " err'; cat /tmp/$$." + name + ".err; rm -f /tmp/$$." + name + ".*\n";
}

std::string hexOf(const std::vector<std::byte>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (std::byte b : bytes) {
    hex.push_back(digits[std::to_integer<int>(b) >> 4]);
    hex.push_back(digits[std::to_integer<int>(b) & 15]);
  }
  return hex;
}

std::vector<std::byte> bytesOf(const std::string& hex) {
  std::vector<std::byte> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::byte>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The lines of the client's output before the first "---" marker.
std::vector<std::string> replyLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line) && !line.starts_with("---");) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string broadcastRequest() {
  vaxo::protocol::protos::core::RootMessage request;
  request.setRequestSettings(true);
  return hexOf(vaxo::testing::frameOf(request, 16383));
}

std::string python(const char* program, const std::string& arguments) {
  return "/usr/bin/python3 -c \"$" + std::string(program) + "\" " + arguments;
}

// In the peer namespace: waits for the first datagram that the gateway at
// argv[1] sends to port 16665 there, and answers it with one reply forged
// from each address of argv[2] (comma-separated), from port 16665, before
// any module can; then touches argv[3] + ".forged".
const char* const kReplyForger = R"(
import socket, struct
gateway, sources, ready = sys.argv[1], sys.argv[2].split(','), sys.argv[3]
raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_UDP)
open(ready, 'w').close()
while True:
    packet, _ = raw.recvfrom(65535)
    at = (packet[0] & 15) * 4
    sport, dport = struct.unpack('!HH', packet[at:at + 4])
    if socket.inet_ntoa(packet[12:16]) == gateway and dport == 16665:
        for source in sources:
            forge(source, 16665, gateway, sport, bytes.fromhex('00020863'))
        open(ready + '.forged', 'w').close()
        break
)";

// forge_one(source, sport, destination, dport, hex): one forged datagram.
const char* const kForgeOne = R"(
forge(sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), bytes.fromhex(sys.argv[5]))
)";

// Receives on port 17000 of every address until the file argv[2] exists,
// having touched argv[1] once bound; prints the count of datagrams heard.
const char* const kListener = R"(
import os, socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(('', 17000))
s.settimeout(0.1)
open(sys.argv[1], 'w').close()
heard = 0
while not os.path.exists(sys.argv[2]):
    try:
        s.recvfrom(2048)
        heard += 1
    except socket.timeout:
        pass
print('heard', heard)
)";

ProcessResult inPrivateNetwork(const std::vector<std::string>& prefix, const std::string& script,
                               const std::string& addresses = "") {
  std::vector<std::string> argv{kPrivateNetwork};
  argv.insert(argv.end(), prefix.begin(), prefix.end());
  // Traffic to the host's own addresses runs over the loopback interface,
  // which a new namespace leaves down.
  argv.insert(argv.end(), {"bash", "-c", "ip link set lo up\n" + script});
  std::vector<std::string> environment{std::string("PEER_PY=") + kPythonPeer,
                                       std::string("GARBAGE_PY=") + kGarbageModule,
                                       std::string("FORGING_PY=") + kForge + kForgingModule,
                                       std::string("REFUSED_PY=") + kRefusedClient,
                                       std::string("REPLY_FORGER_PY=") + kForge + kReplyForger,
                                       std::string("FORGE_ONE_PY=") + kForge + kForgeOne,
                                       std::string("LISTENER_PY=") + kListener};
  if (!addresses.empty()) environment.push_back("VAXO_PRIVATE_ADDRESSES=" + addresses);
  return runProcess(argv, environment, std::chrono::seconds(60));
}

class GatewayEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ProcessResult probe = runProcess({kPrivateNetwork, "true"});
    if (probe.exitCode == kNoNamespaces) GTEST_SKIP() << "no private network namespace here: " << probe.err;
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
  }
};

struct ServerCase {
  std::vector<std::string> arguments;
  std::string port;
};

void PrintTo(const ServerCase& c, std::ostream* os) {
  *os << "vaxo-gateway";
  for (const std::string& argument : c.arguments) *os << ' ' << argument;
}

class GatewayServerModeTest : public GatewayEndToEndTest, public ::testing::WithParamInterface<ServerCase> {};

// Whatever the server forwards to (the interfaces' broadcasts, a broadcast
// address, the module's own address), the modules' replies come back to
// the client numbered 1, 2, 3 with their names.
TEST_P(GatewayServerModeTest, RelaysEveryModuleReplyToTheClient) {
  const ServerCase& c = GetParam();
  std::string command = kGateway;
  for (const std::string& argument : c.arguments) command += " " + argument;
  const ProcessResult r = inPrivateNetwork(
      {kWithImitation, kVaxo, "J1,J2,J3", "Arm"},
      startGateway("server", command, "Server is locally reachable", c.port) +
          python("PEER_PY", "192.0.2.1 " + c.port + " " + broadcastRequest()) + "\n" + stopGateway("server"));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("127.0.0.1"), std::string::npos) << "no loopback target: " << r.out;
  std::map<std::int32_t, std::string> names;
  for (const std::string& line : replyLines(r.out)) {
    const auto reply = vaxo::testing::decodeFrame(bytesOf(line));
    EXPECT_EQ(reply.header.getDestSubAddress(), 0);
    names[reply.header.getSourceSubAddress()] = reply.message.getSettings().getName().getName().toString();
  }
  std::set<std::string> found;
  for (const auto& [subAddress, name] : names) found.insert(name);
  EXPECT_EQ(found, (std::set<std::string>{"J1", "J2", "J3"})) << r.out;
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.begin()->first, 1) << r.out;
  EXPECT_EQ(names.rbegin()->first, 3) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Targets, GatewayServerModeTest,
                         ::testing::Values(ServerCase{{}, "16660"}, ServerCase{{"16662", "192.0.2.255"}, "16662"},
                                           ServerCase{{"16661", "192.0.2.2"}, "16661"}));

// A server and a client gateway on one host reach each other: the server's
// broadcasts come back to the client gateway on the module port. One
// datagram of a tool still makes only a few broadcasts on the module
// network, and the gateways start only a few clients.
TEST_F(GatewayEndToEndTest, TwoGatewaysOnOneHostDoNotMultiplyADatagram) {
  const ProcessResult r = inPrivateNetwork(
      {}, "$VAXO_PEER " + python("PEER_PY", "count 4 /tmp/$$.counting") + " >/tmp/$$.count &\n"
          "counter=$!\n" +
          waitUntil("[ -e /tmp/$$.counting ]") +
          startGateway("server", kGateway, "Server is locally reachable", "16660") +
          startGateway("client", kGatewayClient + " 127.0.0.1", "Forwarding broadcasts to") + "sleep 0.3\n" +
          python("PEER_PY", "127.0.0.1 16665 " + broadcastRequest()) + " >/dev/null\n" +
          "wait $counter; echo \"broadcasts $(cat /tmp/$$.count)\"; rm -f /tmp/$$.count*\n" + stopGateway("server") +
          stopGateway("client"));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto at = r.out.find("broadcasts ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const int broadcasts = std::stoi(r.out.substr(at + 11));
  EXPECT_GE(broadcasts, 1) << r.out;
  EXPECT_LE(broadcasts, 4) << r.out;
  std::size_t clients = 0;
  for (auto p = r.out.find("Starting new client: "); p != std::string::npos;
       p = r.out.find("Starting new client: ", p + 1)) {
    ++clients;
  }
  EXPECT_LE(clients, 6U) << r.out;
}

// A module's garbage answer is reported and costs no gateway sub-address:
// its sound answer is module 1, and the garbage never reaches the client.
TEST_F(GatewayEndToEndTest, MalformedModuleReplyIsDroppedAndReported) {
  const ProcessResult r = inPrivateNetwork(
      {}, "$VAXO_PEER " + python("GARBAGE_PY", "/tmp/$$.module") + " &\nmodule=$!\n" +
              waitUntil("[ -e /tmp/$$.module ]") +
              startGateway("server", kGateway + " 16661 192.0.2.2", "Server is locally reachable", "16661") +
              // The module sends its garbage first: a relayed one would be
              // the first reply the client gets.
              python("PEER_PY", "192.0.2.1 16661 " + broadcastRequest() + " 1") + "\n" +
              waitUntil("grep -q 'Dropped a module reply' /tmp/$$.server.out /tmp/$$.server.err") +
              stopGateway("server") + "kill $module; rm -f /tmp/$$.module\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> replies = replyLines(r.out);
  ASSERT_EQ(replies.size(), 1U) << r.out;
  const auto reply = vaxo::testing::decodeFrame(bytesOf(replies[0]));
  EXPECT_EQ(reply.header.getSourceSubAddress(), 1);
  EXPECT_EQ(reply.header.getDestSubAddress(), 0);
  EXPECT_NE(r.out.find("Dropped a module reply from /192.0.2.2:16665 whose header cannot be read"), std::string::npos)
      << r.out;
}

// The UDP datagrams this namespace has sent so far, as the kernel counts them.
const char* const kSentDatagrams = "awk '/^Udp:/ { if (n++) print $5 }' /proc/net/snmp";

// How often part occurs in text.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The lines after "--- name" up to the next marker.
std::string section(const std::string& out, const std::string& name) {
  const std::string marker = "--- " + name + "\n";
  const auto at = out.find(marker);
  if (at == std::string::npos) return "";
  const auto start = at + marker.size();
  const auto end = out.find("\n--- ", start);
  return out.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

class GatewayLoopTest : public GatewayEndToEndTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

// A frame whose header run ends in a cut-off field cannot be counted, so
// no gateway relays it: sent to a server and a client gateway that reach
// each other (the server's broadcasts come back to the client on the module
// port), it makes no traffic and takes no client slot, each gateway tells
// it once, and a real client is still served through both.
TEST_P(GatewayLoopTest, AFrameWithACutHeaderRunCrossesNoGateway) {
  std::string server = kGateway;
  for (const std::string& argument : GetParam()) server += " " + argument;
  const std::string cut = "0007100520ff7f10ff";
  const ProcessResult r = inPrivateNetwork(
      {kWithImitation, kVaxo, "J1", "Arm"},
      startGateway("server", server, "Server is locally reachable", "16660") +
          startGateway("client", kGatewayClient + " 127.0.0.1", "Forwarding broadcasts to", "16665") +
          "before=$(" + kSentDatagrams + ")\n" +
          "for _ in 1 2 3; do\n" +
          python("PEER_PY", "127.0.0.1 16665 " + cut) + " >/dev/null & a=$!; " +
          python("PEER_PY", "192.0.2.1 16660 " + cut) + " >/dev/null & b=$!; wait $a $b\n" +
          "done\n"
          "echo \"sent $(( $(" + kSentDatagrams + ") - before ))\"\n" +
          python("PEER_PY", "127.0.0.1 16665 " + broadcastRequest() + " 1") + "\n" + stopGateway("server") +
          stopGateway("client"));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto at = r.out.find("sent ");
  ASSERT_NE(at, std::string::npos) << r.out;
  // The peers' own six datagrams are all this namespace sent.
  EXPECT_LE(std::stoi(r.out.substr(at + 5)), 10) << r.out;
  const std::vector<std::string> replies = replyLines(r.out.substr(r.out.find('\n', at) + 1));
  ASSERT_FALSE(replies.empty()) << r.out;
  EXPECT_EQ(vaxo::testing::decodeFrame(bytesOf(replies[0])).message.getSettings().getName().getName().toString(),
            "J1")
      << r.out;
  for (const char* name : {"server", "client"}) {
    SCOPED_TRACE(name);
    const std::string err = section(r.out, std::string(name) + " err");
    EXPECT_EQ(count(err, "Dropped a client frame whose header fields cannot be read to their end\n"), 1U) << r.out;
    EXPECT_LE(count(section(r.out, std::string(name) + " out"), "Starting new client: "), 6U) << r.out;
    EXPECT_EQ(err.find("datagrams of further clients are dropped"), std::string::npos) << r.out;
  }
}

// With its own default targets, and with two targets that both reach the
// client gateway (the network's broadcast and the client directly).
INSTANTIATE_TEST_SUITE_P(Targets, GatewayLoopTest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"16660", "192.0.2.255", "127.0.0.1"}));

struct StopCase {
  const char* name;
  std::string command;
  std::string port;
  const char* signal;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name << " " << c.signal; }

class GatewayStopTest : public GatewayEndToEndTest, public ::testing::WithParamInterface<StopCase> {};

// Two senders flood the gateway as fast as the kernel takes their
// broadcasts, so that its socket never runs dry; asked to end half a second
// into the three-second flood, it says "Closing" and ends within a second.
TEST_P(GatewayStopTest, EndsWithinASecondOfAnEndRequestUnderAFlood) {
  const StopCase& c = GetParam();
  const std::string flood = kFlood + " 127.0.0.1 " + c.port + " 3 0005" "20ff7f0801 >/dev/null";
  const ProcessResult r = inPrivateNetwork(
      {},
      // A script's background job has SIGINT ignored, and a signal ignored
      // at start stays ignored: the program gets the default back.
      startGateway("gateway", "env --default-signal=INT,TERM " + c.command, "Forwarding broadcasts to", c.port) +
          flood + " & f1=$!\n" + flood + " & f2=$!\n" + "sleep 0.5\n" +
          "start=$(date +%s%N); kill -" + c.signal + " $gateway; wait $gateway; code=$?; end=$(date +%s%N)\n" +
          "echo \"ended after $(( (end - start) / 1000000 )) ms with $code\"\n" +
          "wait $f1 $f2\n" + "echo '--- gateway out'; cat /tmp/$$.gateway.out; echo '--- gateway err';"
          " cat /tmp/$$.gateway.err; rm -f /tmp/$$.gateway.*\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto at = r.out.find("ended after ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const int millis = std::stoi(r.out.substr(at + 12));
  EXPECT_LT(millis, 1000) << r.out;
  EXPECT_NE(r.out.find(" ms with 0\n"), std::string::npos) << r.out;
  EXPECT_TRUE(section(r.out, "gateway out").ends_with("Closing\n")) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, GatewayStopTest,
    ::testing::Values(StopCase{"server", kGateway + " 16660 127.0.0.1:17000", "16660", "TERM"},
                      StopCase{"server", kGateway + " 16660 127.0.0.1:17000", "16660", "INT"},
                      StopCase{"client", kGatewayClient + " 127.0.0.1:17000", "16665", "TERM"},
                      StopCase{"client", kGatewayClient + " 127.0.0.1:17000", "16665", "INT"}));

// Replies forged from the module network's own address and its broadcast
// address are not modules: a module numbered there would get the clients'
// requests sent to the whole network. Only the sound reply reaches the
// client, as module 1.
TEST_F(GatewayEndToEndTest, RepliesFromTheNetworksBroadcastAddressGetNoNumber) {
  const ProcessResult r = inPrivateNetwork(
      {}, "$VAXO_PEER " + python("FORGING_PY", "/tmp/$$.module") + " &\nmodule=$!\n" +
              waitUntil("[ -e /tmp/$$.module ]") +
              startGateway("server", kGateway + " 16662 192.0.2.255", "Server is locally reachable", "16662") +
              python("PEER_PY", "192.0.2.1 16662 " + broadcastRequest()) + "\n" +
              waitUntil("grep -q 'broadcast address of a module network' /tmp/$$.server.err") +
              stopGateway("server") + "kill $module; rm -f /tmp/$$.module\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> replies = replyLines(r.out);
  ASSERT_EQ(replies.size(), 1U) << r.out;
  const auto reply = vaxo::testing::decodeFrame(bytesOf(replies[0]));
  EXPECT_EQ(reply.header.getSourceSubAddress(), 1);
  EXPECT_EQ(reply.message.getSenderId(), 5U) << r.out;
  const std::string err = section(r.out, "server err");
  EXPECT_NE(err.find("Dropped a module reply from /192.0.2.255:16665, the network or broadcast address of a module "
                     "network\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(err.find("Dropped a module reply from /192.0.2.0:16665"), std::string::npos) << r.out;
}

// 1,100 failures of one kind with ever new numbers fill only that kind's
// budget of reports: a datagram too long and a client past the table, the
// failures that follow, are still told.
TEST_F(GatewayEndToEndTest, AFloodOfOneFailureHidesNoOtherKind) {
  const ProcessResult r = inPrivateNetwork(
      {kWithImitation, kVaxo, "J1", "Arm"},
      startGateway("server", kGateway + " 16661 192.0.2.2", "Server is locally reachable", "16661") +
          python("REFUSED_PY", "16661 " + broadcastRequest()) + "\n" + stopGateway("server"));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("clients answered 64\n"), std::string::npos) << r.out.substr(0, 2000);
  const std::string err = section(r.out, "server err");
  // Each of the 3,000 is told or counted, once: 1,024 lines, then the count.
  const std::size_t refusals = count(err, "(SubAddress out of range: ") - count(err, "(SubAddress out of range: #)");
  EXPECT_EQ(refusals, 1024U) << err.substr(0, 500);
  EXPECT_TRUE(err.ends_with("1976 more reports like \"Dropped a client frame whose header cannot be read (SubAddress "
                            "out of range: #)\" were left out\n"))
      << err.substr(err.size() - 500);
  EXPECT_NE(err.find("Dropped a client datagram longer than 1500 bytes\n"), std::string::npos) << err.substr(err.size() - 500);
  EXPECT_NE(err.find("The gateway serves 64 clients; datagrams of further clients are dropped\n"), std::string::npos)
      << err.substr(err.size() - 500);
}

struct NetworkCase {
  const char* addresses;  // this end's and the module's, with prefix
  const char* gateway;
  const char* network;
  const char* broadcast;
  std::vector<std::string> outside;
};

void PrintTo(const NetworkCase& c, std::ostream* os) { *os << c.addresses; }

class GatewayNetworkTest : public GatewayEndToEndTest, public ::testing::WithParamInterface<NetworkCase> {};

// A server that forwards to its interface's broadcast address knows that
// network by the interface's address and mask. Replies forged from the
// network's own address, its broadcast address and addresses outside it,
// all before the real module can answer, get no number and are each told
// once; the simulated module J1 is number 1 and is served by that number.
TEST_P(GatewayNetworkTest, OnlyTheNetworksHostsGetNumbers) {
  const NetworkCase& c = GetParam();
  const std::string gateway = c.gateway;
  std::string forged = std::string(c.network) + "," + c.broadcast;
  for (const std::string& source : c.outside) forged += "," + source;
  vaxo::protocol::protos::core::RootMessage empty;
  vaxo::protocol::protos::core::RootMessage request;
  request.setRequestSettings(true);
  const ProcessResult r = inPrivateNetwork(
      {kWithImitation, kVaxo, "J1", "Arm"},
      "$VAXO_PEER " + python("REPLY_FORGER_PY", gateway + " " + forged + " /tmp/$$.forger") + " &\nforger=$!\n" +
          waitUntil("[ -e /tmp/$$.forger ]") +
          startGateway("server", kGateway, "Server is locally reachable", "16660") +
          // A request no module answers opens the client's socket, to which
          // the forged replies go.
          python("PEER_PY", gateway + " 16660 " + hexOf(vaxo::testing::frameOf(empty, 16383))) + "\n" +
          waitUntil("[ -e /tmp/$$.forger.forged ]") +
          waitUntil("[ $(grep -c '^Dropped a' /tmp/$$.server.err) -ge " + std::to_string(2 + c.outside.size()) + " ]") +
          python("PEER_PY", gateway + " 16660 " + hexOf(vaxo::testing::frameOf(request, 16383)) + " 1") + "\n" +
          python("PEER_PY", gateway + " 16660 " + hexOf(vaxo::testing::frameOf(request, 1)) + " 1") + "\n" +
          stopGateway("server") + "kill $forger 2>/dev/null; rm -f /tmp/$$.forger*\n",
      c.addresses);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> replies = replyLines(r.out);
  ASSERT_EQ(replies.size(), 2U) << r.out;
  for (const std::string& line : replies) {
    const auto reply = vaxo::testing::decodeFrame(bytesOf(line));
    EXPECT_EQ(reply.header.getSourceSubAddress(), 1) << r.out;
    EXPECT_EQ(reply.message.getSettings().getName().getName().toString(), "J1") << r.out;
  }
  const std::string err = section(r.out, "server err");
  for (const char* source : {c.network, c.broadcast}) {
    EXPECT_EQ(count(err, "Dropped a module reply from /" + std::string(source) +
                             ":16665, the network or broadcast address of a module network\n"),
              1U)
        << r.out;
  }
  for (const std::string& source : c.outside) {
    EXPECT_EQ(count(err, "Dropped a reply from /" + source + ":16665, outside every module network and forward target\n"),
              1U)
        << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Networks, GatewayNetworkTest,
    ::testing::Values(NetworkCase{"10.0.1.1/24 10.0.1.2/24", "10.0.1.1", "10.0.1.0", "10.0.1.255", {"10.0.0.77", "10.0.0.255"}},
                      NetworkCase{"192.168.1.1/24 192.168.1.2/24", "192.168.1.1", "192.168.1.0", "192.168.1.255",
                                  {"192.168.0.77", "192.168.0.255"}},
                      NetworkCase{"10.0.0.5/30 10.0.0.6/30", "10.0.0.5", "10.0.0.4", "10.0.0.7", {"10.0.0.1", "10.0.0.8"}},
                      NetworkCase{"192.0.2.1/24 192.0.2.2/24", "192.0.2.1", "192.0.2.0", "192.0.2.255",
                                  {"192.0.3.1", "198.51.100.7"}}),
    [](const ::testing::TestParamInfo<NetworkCase>& info) {
      std::string name = info.param.network;
      for (char& ch : name) {
        if (ch == '.') ch = '_';
      }
      return "Net_" + name;
    });

struct ForgedClientCase {
  const char* name;
  std::string command;
  std::string port;
  const char* ready;
  const char* source;
};

void PrintTo(const ForgedClientCase& c, std::ostream* os) { *os << c.name << " from " << c.source; }

class GatewayForgedClientTest : public GatewayEndToEndTest, public ::testing::WithParamInterface<ForgedClientCase> {};

// A request forged from the network's broadcast or own address gets no
// client slot: no reply goes to the whole network (a listener there on the
// forged port hears nothing), it is told once, and a real client is served.
TEST_P(GatewayForgedClientTest, ARequestFromABroadcastAddressGetsNoClient) {
  const ForgedClientCase& c = GetParam();
  const std::string request = broadcastRequest();
  const ProcessResult r = inPrivateNetwork(
      {kWithImitation, kVaxo, "J1", "Arm"},
      "$VAXO_PEER " + python("LISTENER_PY", "/tmp/$$.listening /tmp/$$.stop") + " >/tmp/$$.heard &\nlistener=$!\n" +
          waitUntil("[ -e /tmp/$$.listening ]") + startGateway("gateway", c.command, c.ready, c.port) +
          "$VAXO_PEER " + python("FORGE_ONE_PY", std::string(c.source) + " 17000 192.0.2.1 " + c.port + " " + request) +
          "\n" + python("PEER_PY", "192.0.2.1 " + c.port + " " + request + " 1") + "\n" +
          waitUntil("grep -q 'no client is served' /tmp/$$.gateway.err") +
          // What the module answered to the forged request would be on its
          // way by now.
          "sleep 0.5; touch /tmp/$$.stop; wait $listener; cat /tmp/$$.heard; rm -f /tmp/$$.listening /tmp/$$.stop "
          "/tmp/$$.heard\n" +
          stopGateway("gateway"));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> replies = replyLines(r.out);
  ASSERT_FALSE(replies.empty()) << r.out;
  EXPECT_EQ(vaxo::testing::decodeFrame(bytesOf(replies[0])).message.getSettings().getName().getName().toString(), "J1")
      << r.out;
  EXPECT_NE(r.out.find("heard 0\n"), std::string::npos) << r.out;
  EXPECT_EQ(count(section(r.out, "gateway err"),
                  "Dropped a client datagram from /" + std::string(c.source) +
                      ":17000: no client is served at the network or broadcast address of 192.0.2.0/24\n"),
            1U)
      << r.out;
  EXPECT_EQ(r.out.find("Starting new client: /" + std::string(c.source)), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, GatewayForgedClientTest,
    ::testing::Values(
        ForgedClientCase{"server", kGateway + " 16661 192.0.2.2", "16661", "Server is locally reachable", "192.0.2.255"},
        ForgedClientCase{"server", kGateway + " 16661 192.0.2.2", "16661", "Server is locally reachable", "192.0.2.0"},
        ForgedClientCase{"client", kGatewayClient + " 192.0.2.2:16665", "16665", "Forwarding broadcasts to",
                         "192.0.2.255"}));

}  // namespace
