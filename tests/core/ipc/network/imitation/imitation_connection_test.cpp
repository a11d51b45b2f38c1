// The in-process connection on the real channels of the device backbone:
// frames go out on an output-bytes ring, simulated modules answer, and the
// answers come back on the input ring as if from the network. Expected
// reply headers are written out byte by byte (frame layout: 2-byte length,
// 0x10 source varint, 0x20 destination varint).
#include "core/ipc/network/imitation/imitation_connection.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "byte_builders.hpp"
#include "core/device_lookup.hpp"
#include "core/ipc/channels.hpp"
#include "core/ipc/events/standard_channels.hpp"
#include "input_recorder.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/proto_encoder.hpp"
#include "subprocess.hpp"

namespace vaxo::core::ipc::network {
namespace {

using events::InputBytesEvent;
using events::OutputBytesEvent;
using protocol::protos::core::RootMessage;
using util::IpAddress;
using util::SocketAddress;
using namespace std::chrono_literals;
using vaxo::testing::bytes;

// A frame of `message` behind the given raw header bytes.
std::vector<std::byte> frameOf(const RootMessage& message, const std::vector<std::byte>& header) {
  // The encoder writes its own two length bytes first, so n counts them and they are cut off again
  // below. With a 4-byte header and n = 12, payload is 4 + 12 - 2 = 14 and the frame is 16 bytes
  // long, starting 0x00 0x0E.
  std::vector<std::byte> plain(1500);
  protocol::ProtoEncoder encoder;
  const std::int32_t n = encoder.writeDelimitedTo(plain, 1500, 0, message);
  const std::size_t payload = header.size() + static_cast<std::size_t>(n) - 2;
  std::vector<std::byte> frame(2 + payload);
  frame[0] = static_cast<std::byte>(payload >> 8);
  frame[1] = static_cast<std::byte>(payload & 0xFF);
  std::copy(header.begin(), header.end(), frame.begin() + 2);
  std::copy(plain.begin() + 2, plain.begin() + n, frame.begin() + 2 + static_cast<std::ptrdiff_t>(header.size()));
  return frame;
}

// The sequence number comes back in the reply's echo and tells the tests which request was
// answered.
RootMessage echoRequest(std::uint64_t sequence) {
  RootMessage request;
  request.getMutableEcho().setSequenceNumber(sequence);
  return request;
}

// The channels of a lookup with the imitation connection between them.
struct Backbone {
  // Declared first, because the two references below are made from it while the members are
  // initialised in this order.
  std::unique_ptr<Channels> channels = Channels::newAggregator("imitation");
  Channel<OutputBytesEvent>& output = events::StandardChannels::newOutputBytes(*channels);
  Channel<InputBytesEvent>& input = events::StandardChannels::newInfoInputBytes(*channels);
  ImitationConnection connection;
  testing::InputRecorder replies;

  // Publisher and subscribers are wired before startAll, so no event is handed out while one of
  // them is still missing.
  Backbone() {
    connection.publishOn(input);
    output.addSubscriber(connection);
    input.addSubscriber(replies);
    channels->startAll();
  }
  // The threads stop before the subscribers they call go away.
  ~Backbone() { channels.reset(); }

  // Claims the next slot of the ring, fills it in place and then publishes it. The ring reuses its
  // slots, so a request without an address has to clear the destination, or the slot could still
  // hold that of an earlier event.
  void send(const std::vector<std::byte>& frame, std::optional<SocketAddress> to) {
    const std::int64_t s = output.next();
    OutputBytesEvent& slot = output.get(s);
    slot.setBytes(frame);
    if (to) {
      slot.setDestination(*to);
    } else {
      slot.clearDestination();
    }
    output.publish(s);
  }
};

RootMessage decode(const std::vector<std::byte>& frame) {
  RootMessage message;
  protocol::ProtoDecoder decoder;
  decoder.mergeDelimitedFrom(frame, message);
  return message;
}

const SocketAddress kModule{IpAddress::v4(0x7F010005), 16665};

// Both vectors hold header bytes alone, without length or message, and an empty one stands for a
// frame with no header fields. replySource is the sub-address the input event must carry beside
// the bytes.
struct HeaderCase {
  const char* name;
  std::vector<std::byte> request;
  std::vector<std::byte> reply;
  std::int32_t replySource;
};


// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
class ReplyHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ReplyHeaderTest, AnswersFromTheAskedSubAddressToTheAsker) {
  const HeaderCase& c = GetParam();
  Backbone backbone;
  // Read before the request goes out, as the lower bound for the receive time checked at the end.
  const std::int64_t before = Timestamp::now();
  backbone.send(frameOf(echoRequest(42), c.request), kModule);
  const auto replies = backbone.replies.await(1);
  ASSERT_EQ(replies.size(), 1U);
  const testing::Received& reply = replies[0];
  // An ASSERT, because the iterator ranges below would run past the end of a shorter reply.
  ASSERT_GE(reply.bytes.size(), 2 + c.reply.size());
  // Big-endian, and without its own two bytes: 0x01 0x04 gives 260, for a reply of 262 bytes in
  // all.
  const std::size_t length = static_cast<std::size_t>(std::to_integer<int>(reply.bytes[0]) << 8 |
                                                      std::to_integer<int>(reply.bytes[1]));
  EXPECT_EQ(length + 2, reply.bytes.size());
  EXPECT_EQ(std::vector<std::byte>(reply.bytes.begin() + 2, reply.bytes.begin() + 2 + static_cast<std::ptrdiff_t>(c.reply.size())),
            c.reply);
  // What follows the header is the message, not another header field.
  if (reply.bytes.size() > 2 + c.reply.size()) {
    const auto next = std::to_integer<int>(reply.bytes[2 + c.reply.size()]);
    EXPECT_NE(next, 0x10);
    EXPECT_NE(next, 0x20);
  }
  EXPECT_EQ(reply.sourceSubAddress, c.replySource);
  EXPECT_EQ(decode(reply.bytes).getEcho().getSequenceNumber(), 42U);
  // The answer seems to come from the address that was asked.
  EXPECT_EQ(reply.source, kModule);
  EXPECT_GE(reply.rxTimestamp, before);
  EXPECT_GE(reply.timestamp, reply.rxTimestamp);
}

// Varints carry seven bits a byte, lowest first. 0xFF 0x7F is 127 + 127 * 128 = 16383, which
// addresses all devices, and the reply to it has no source field; 0xFE 0x7F is 16382 and still
// means one module. In TwoByteVarints the asker is 0xAC 0x02 = 44 + 2 * 128 = 300 and the asked
// module 0x96 0x01 = 22 + 128 = 150, so the reply carries the two values swapped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyHeaderTest,
    ::testing::Values(HeaderCase{"NoHeader", {}, {}, 0},
                      HeaderCase{"AllDevices", bytes({0x20, 0xFF, 0x7F}), {}, 0},
                      HeaderCase{"AllDevicesFromFive", bytes({0x10, 0x05, 0x20, 0xFF, 0x7F}), bytes({0x20, 0x05}), 0},
                      HeaderCase{"SevenFromThree", bytes({0x10, 0x03, 0x20, 0x07}), bytes({0x10, 0x07, 0x20, 0x03}), 7},
                      HeaderCase{"OnlyDestination", bytes({0x20, 0x09}), bytes({0x10, 0x09}), 9},
                      HeaderCase{"TwoByteVarints", bytes({0x10, 0xAC, 0x02, 0x20, 0x96, 0x01}),
                                 bytes({0x10, 0x96, 0x01, 0x20, 0xAC, 0x02}), 150},
                      HeaderCase{"HighestSingleModule", bytes({0x20, 0xFE, 0x7F}), bytes({0x10, 0xFE, 0x7F}), 16382}),
    [](const auto& info) { return std::string(info.param.name); });

// The IP address alone picks the module, while the reply's source keeps the port that was asked.
TEST(ImitationConnectionTest, OneModulePerIpAddressWhateverThePort) {
  Backbone backbone;
  const SocketAddress otherPort{kModule.address(), 17000};
  const SocketAddress otherHost{IpAddress::v4(0x7F010006), 16665};
  backbone.send(frameOf(echoRequest(1), {}), kModule);
  backbone.send(frameOf(echoRequest(2), {}), otherPort);
  backbone.send(frameOf(echoRequest(3), {}), otherHost);
  const auto replies = backbone.replies.await(3);
  ASSERT_EQ(replies.size(), 3U);
  // The indexes hold because requests are answered in the order they were sent.
  EXPECT_EQ(replies[0].source, kModule);
  EXPECT_EQ(replies[1].source, otherPort);
  EXPECT_EQ(replies[2].source, otherHost);
  const RootMessage first = decode(replies[0].bytes);
  const RootMessage second = decode(replies[1].bytes);
  const RootMessage third = decode(replies[2].bytes);
  // The module is made for the first address that reached its IP.
  EXPECT_EQ(first.getSenderId(), DeviceAddress::toLong(kModule, 0));
  // The second request went to port 17000, yet its reply has the id made from port 16665.
  EXPECT_EQ(second.getSenderId(), first.getSenderId());
  EXPECT_EQ(third.getSenderId(), DeviceAddress::toLong(otherHost, 0));
  EXPECT_EQ(second.getEcho().getSequenceNumber(), 2U);

  // Shutting down the channels makes the connection let go of its modules.
  backbone.channels->shutdownAll();
  EXPECT_EQ(backbone.connection.getDeviceCount(), 0U);
}

// An empty message asks for nothing. The echo sent after it is a marker: once its reply is in, the
// empty request has been dealt with.
TEST(ImitationConnectionTest, ARequestNobodyAnswersPublishesNothing) {
  Backbone backbone;
  backbone.send(frameOf(RootMessage(), {}), kModule);
  backbone.send(frameOf(echoRequest(5), {}), kModule);
  const auto replies = backbone.replies.await(1);
  backbone.channels->shutdownAll();
  // Counted again after the shutdown, when no channel thread can add a reply any more.
  ASSERT_EQ(backbone.replies.await(1).size(), 1U);
  EXPECT_EQ(decode(replies[0].bytes).getEcho().getSequenceNumber(), 5U);
}

TEST(ImitationConnectionTest, EveryBadEventIsReportedOnceAndServingGoesOn) {
  Backbone backbone;
  // A module whose settings reply outgrows an input slot.
  backbone.send(frameOf(echoRequest(0), {}), kModule);
  // The wait is needed: the module is made by its first request, and the next line dereferences
  // it.
  ASSERT_EQ(backbone.replies.await(1).size(), 1U);
  backbone.connection.getDevice(kModule.address())->setName(std::string(1600, 'n'));
  RootMessage settings;
  settings.setRequestSettings(true);

  const std::byte v6[16] = {std::byte{0xFE}, std::byte{0x80}};
  // The second frame announces nine bytes and holds one. The third asks for destination 0x80 0x80
  // 0x01 = 1 << 14 = 16384, one above the highest sub-address. Where report is empty, only the
  // start of the printed line is checked.
  const struct {
    std::vector<std::byte> frame;
    std::optional<SocketAddress> to;
    std::string report;
  } bad[] = {
      {frameOf(echoRequest(1), {}), std::nullopt, "Destination must not be null."},
      {bytes({0x00, 0x09, 0x08}), kModule, ""},
      {frameOf(echoRequest(1), bytes({0x20, 0x80, 0x80, 0x01})), kModule, "SubAddress out of range: 16384"},
      {frameOf(echoRequest(1), {}), SocketAddress(IpAddress::v6(std::span<const std::byte, 16>(v6)), 16665),
       "Only IPv4 addresses can be coerced to an integer."},
      {frameOf(settings, {}), kModule, "Message does not fit into buffer"},
  };
  ::testing::internal::CaptureStderr();
  // Within a round the five kinds follow one another, so a repeat comes after four other failures.
  // Remembering just the last report would print it a second time.
  for (int round = 0; round < 2; ++round) {
    for (const auto& event : bad) backbone.send(event.frame, event.to);
  }
  // Served after the bad events, so its reply shows that they are all behind. The two replies
  // awaited are this one and that to the very first request.
  backbone.send(frameOf(echoRequest(7), {}), kModule);
  const auto replies = backbone.replies.await(2);
  // Stops the threads before stderr is collected, so that no report comes too late for it.
  backbone.channels->shutdownAll();
  const std::string err = ::testing::internal::GetCapturedStderr();

  ASSERT_EQ(replies.size(), 2U);
  EXPECT_EQ(decode(replies[1].bytes).getEcho().getSequenceNumber(), 7U);
  EXPECT_EQ(backbone.output.getFailure(0), nullptr);
  std::vector<std::string> lines;
  // Takes the text before each newline; a rest without one would be left out. "a\nb\n" gives "a"
  // and "b".
  for (std::size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(err.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), std::size(bad)) << err;
  // Reports appear in the order of the first round, so line i belongs to bad[i].
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_THAT(lines[i], ::testing::StartsWith("Failed to answer an imitation request ("));
    if (!bad[i].report.empty()) {
      EXPECT_EQ(lines[i], "Failed to answer an imitation request (" + bad[i].report + ")");
    }
  }
  // Nothing of a failed request stays behind for the next one.
  EXPECT_EQ(decode(replies[1].bytes).hasSettings(), false);
}

// Reads one reply frame per line (hex) with Google's protobuf and prints
// source, destination, echo, name, family, serial prefix and sender id.
constexpr const char* kProtobufPeer = R"(
import binascii, sys
sys.path.insert(0, sys.argv[1])
from vaxo.protocol.protos.core import root_message_pb2
for line in open(sys.argv[2]):
    data = binascii.unhexlify(line.strip())
    assert len(data) == 2 + int.from_bytes(data[:2], "big"), "frame length"
    at, header = 2, {}
    while at < len(data) and data[at] in (0x10, 0x20) and data[at] not in header:
        tag, at, value, shift = data[at], at + 1, 0, 0
        while True:
            byte, at = data[at], at + 1
            value, shift = value | (byte & 0x7F) << shift, shift + 7
            if byte < 0x80:
                break
        header[tag] = value
    m = root_message_pb2.RootMessage()
    m.ParseFromString(data[at:])
    print(header.get(0x10, 0), header.get(0x20, 0), m.echo.sequence_number, m.settings.name.name,
          m.settings.name.family, m.hardware_info.serial_number[:3], m.sender_id)
)";

// Has a second protobuf implementation read the frames: they go to a file as hex, the script
// parses them, and its whole output is compared as one text.
TEST(ImitationConnectionTest, GooglesProtobufReadsTheReplies) {
  constexpr int kModules = 3;
  Backbone backbone;
  RootMessage request;
  request.setRequestSettings(true).setRequestHardwareInfo(true);
  request.getMutableEcho().setSequenceNumber(42);
  std::string expected;
  for (int k = 1; k <= kModules; ++k) {
    const SocketAddress module{IpAddress::v4(0x7F010000U + static_cast<std::uint32_t>(k)), 16665};
    // From sub-address k to every module behind the endpoint.
    backbone.send(frameOf(request, bytes({0x10, k, 0x20, 0xFF, 0x7F})), module);
    expected += fmt::format("0 {} 42 Imitation_127.1.0.{} Imitation IM- {}\n", k, k, DeviceAddress::toLong(module, 0));
  }
  const auto replies = backbone.replies.await(kModules);
  ASSERT_EQ(replies.size(), static_cast<std::size_t>(kModules));

  // The process id keeps test runs at the same time from writing to one file.
  const std::string path = ::testing::TempDir() + "imitation_replies_" + std::to_string(::getpid()) + ".hex";
  {
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    for (const testing::Received& reply : replies) {
      for (const std::byte b : reply.bytes) std::fprintf(file, "%02x", std::to_integer<unsigned>(b));
      std::fputc('\n', file);
    }
    // Closing writes out what is still buffered, before the script opens the file.
    std::fclose(file);
  }
  // With -c, the arguments after the script start at sys.argv[1]: first the directory of the
  // generated modules, then the hex file.
  const auto result = vaxo::testing::runProcess({"/usr/bin/python3", "-c", kProtobufPeer, VAXO_PYTHON_PROTOS, path});
  // Removed ahead of the ASSERT, which would leave the test early on a failure.
  std::remove(path.c_str());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, expected);
}

TEST(ImitationConnectionTest, ALookupOverItFindsEverySimulatedModule) {
  constexpr int kModules = 5;
  DeviceLookup lookup(ConnectionFactory::Imitation);
  std::vector<IpAddress> addresses;
  for (std::uint32_t i = 1; i <= kModules; ++i) addresses.push_back(IpAddress::v4(0x7F010000 + i));
  lookup.setAddresses(addresses);
  lookup.getChannels().startAll();
  std::vector<DeviceLookup::Device*> found;
  // Waits at most 200 rounds of 10 ms, about two seconds, and asks for info in the first ten of
  // them.
  for (int round = 0; round < 200 && found.size() < kModules; ++round) {
    if (round < 10) lookup.requestInfo();
    std::this_thread::sleep_for(10ms);
    found = lookup.getRegistry().getDevicesSorted();
  }
  lookup.getChannels().shutdownAll();

  ASSERT_EQ(found.size(), static_cast<std::size_t>(kModules));
  std::vector<std::string> names;
  std::vector<std::string> expected;
  for (const auto* device : found) {
    // The name is copied into a string inside the callback, so nothing refers to the info after it
    // returns.
    names.push_back(device->readInfo([](const auto& info) { return std::string(info.getName()); }));
    const auto address = device->getAddress();
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->getPort(), DeviceAddress::kDefaultPort);
    EXPECT_EQ(address->getSubAddress(), 0);
    expected.push_back("Imitation_" + address->getAddress().toString());
  }
  EXPECT_THAT(names, ::testing::UnorderedElementsAreArray(expected));
  // The literal names catch what the check above cannot: devices whose name and address agree but
  // are not the ones asked for.
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("Imitation_127.1.0.1", "Imitation_127.1.0.2", "Imitation_127.1.0.3",
                                                      "Imitation_127.1.0.4", "Imitation_127.1.0.5"));
}

}  // namespace
}  // namespace vaxo::core::ipc::network
