// The lookup end to end on loopback: requests leave through the lookup's own
// socket, a fake endpoint answers for the modules behind it, and the
// registry collects them.
#include "core/device_lookup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "captured_reports.hpp"
#include "eventually.hpp"
#include "fake_endpoint.hpp"
#include "util/errors.hpp"

namespace vaxo::core {
namespace {

using ipc::network::ConnectionFactory;
using testing::FakeEndpoint;
using testing::fakeModule;
using util::IpAddress;
using namespace std::chrono_literals;

const IpAddress kLoopback = IpAddress::v4(0x7F000001);

DeviceLookup::Options onLoopback(std::uint16_t port) {
  DeviceLookup::Options options;
  options.port = port;
  options.socket.bindAddress = kLoopback;
  return options;
}

using ::vaxo::testing::eventually;

std::vector<std::string> namesOf(DeviceLookup& lookup) {
  std::vector<std::string> names;
  for (const auto* device : lookup.getRegistry().getDevicesSorted()) {
    names.push_back(device->readInfo([](const auto& info) {
      return std::string(info.getFamily()) + "|" + std::string(info.getName());
    }));
  }
  return names;
}

TEST(DeviceLookupTest, FindsEveryModuleBehindAnEndpointOnce) {
  FakeEndpoint endpoint({fakeModule(3, std::nullopt, "B", "z"), fakeModule(1, 11, "A", "y"), fakeModule(2, 12, "B", "a")});
  DeviceLookup lookup(ConnectionFactory::UDP, onLoopback(endpoint.port()));
  // Two interfaces on one subnet give the same address twice: one target.
  const IpAddress addresses[] = {kLoopback, kLoopback};
  lookup.setAddresses(addresses);
  lookup.getChannels().startAll();
  for (int i = 0; i < 3; ++i) lookup.requestInfo();
  ASSERT_TRUE(eventually([&] { return endpoint.received() == 3; }));
  EXPECT_EQ(endpoint.requestSubAddresses(), (std::vector<std::int32_t>{16383, 16383, 16383}));
  // Three answers from each module are still one device each.
  ASSERT_TRUE(eventually([&] { return lookup.getRegistry().size() == 3; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(namesOf(lookup), (std::vector<std::string>{"A|y", "B|a", "B|z"}));
  const auto* device = lookup.getRegistry().getDevicesSorted()[2];
  ASSERT_TRUE(device->getAddress());
  EXPECT_EQ(device->getAddress()->toString(), "/127.0.0.1:" + std::to_string(endpoint.port()) + ";3");
  lookup.getChannels().shutdownAll();
}

TEST(DeviceLookupTest, RequestsBeforeTheStartLeaveAtTheStart) {
  FakeEndpoint endpoint({fakeModule(0, 5, "F", "n")});
  DeviceLookup lookup(ConnectionFactory::UDP, onLoopback(endpoint.port()));
  const IpAddress addresses[] = {kLoopback};
  lookup.setAddresses(addresses);
  lookup.requestInfo();
  lookup.requestInfo();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(endpoint.received(), 0);
  lookup.getChannels().startAll();
  EXPECT_TRUE(eventually([&] { return endpoint.received() == 2; }));
  EXPECT_TRUE(eventually([&] { return lookup.getRegistry().size() == 1; }));
  lookup.getChannels().shutdownAll();
}

// Nothing frees a slot before the start: a request beyond what the ring
// still holds is refused at once instead of waiting for ever, and the ones
// queued leave at the start.
TEST(DeviceLookupTest, RequestsBeyondTheRingBeforeTheStartAreRefused) {
  FakeEndpoint endpoint({fakeModule(0, 5, "F", "n")});
  DeviceLookup lookup(ConnectionFactory::UDP, onLoopback(endpoint.port()));
  const IpAddress addresses[] = {kLoopback};
  lookup.setAddresses(addresses);
  auto queued = std::async(std::launch::async, [&] {
    for (int i = 0; i < 1024; ++i) lookup.requestInfo();
    try {
      lookup.requestInfo();
    } catch (const util::IllegalStateError& error) {
      return std::string(error.what());
    }
    return std::string("not refused");
  });
  const bool returned = queued.wait_for(10s) == std::future_status::ready;
  // A request left waiting would hang the test: the start sets it free.
  if (!returned) lookup.getChannels().startAll();
  ASSERT_TRUE(returned) << "a request before the start waited for a slot";
  EXPECT_EQ(queued.get(),
            "Channel lookup-output-bytes has not started and cannot take this request before it does (slots needed: "
            "1, free: 0)");
  EXPECT_EQ(lookup.getInfoRequest().getSequenceCounter(), 1024);
  EXPECT_EQ(endpoint.received(), 0);
  lookup.getChannels().startAll();
  EXPECT_TRUE(eventually([&] { return lookup.getRegistry().size() == 1; }));
  // Once started, consumers free the ring again.
  for (int i = 0; i < 2048; ++i) lookup.requestInfo();
  EXPECT_EQ(lookup.getInfoRequest().getSequenceCounter(), 1024 + 2048);
  lookup.getChannels().shutdownAll();
}

// Two modules that send one sender id merge into one device: the lookup
// says so once, naming both addresses, however often they answer.
TEST(DeviceLookupTest, OneSenderIdFromTwoAddressesIsToldOnce) {
  vaxo::testing::CapturedReports reports;
  FakeEndpoint endpoint({fakeModule(1, 7, "A", "x"), fakeModule(2, 7, "A", "y"), fakeModule(3, 8, "A", "z")});
  DeviceLookup lookup(ConnectionFactory::UDP, onLoopback(endpoint.port()));
  const IpAddress addresses[] = {kLoopback};
  lookup.setAddresses(addresses);
  lookup.getChannels().startAll();
  for (int i = 0; i < 5; ++i) lookup.requestInfo();
  ASSERT_TRUE(eventually([&] { return lookup.getSenderIdWatch().getSharedCount() == 1; }));
  ASSERT_TRUE(eventually([&] { return endpoint.received() == 5; }));
  std::this_thread::sleep_for(100ms);
  lookup.getChannels().shutdownAll();
  const std::string port = std::to_string(endpoint.port());
  const std::string first = "127.0.0.1:" + port + ";1";
  const std::string second = "127.0.0.1:" + port + ";2";
  const std::string told = reports.err();
  // Either module may be heard first.
  EXPECT_TRUE(told == "[Warning]: two modules answered with the sender id 7, from " + first + " and from " + second +
                          "; they are listed as one device\n" ||
              told == "[Warning]: two modules answered with the sender id 7, from " + second + " and from " + first +
                          "; they are listed as one device\n")
      << told;
  EXPECT_EQ(lookup.getRegistry().size(), 2U);
}

TEST(DeviceLookupTest, NoTargetsSendNothing) {
  FakeEndpoint endpoint({fakeModule(0, 5, "F", "n")});
  DeviceLookup lookup(ConnectionFactory::UDP, onLoopback(endpoint.port()));
  const IpAddress addresses[] = {kLoopback};
  const std::byte v6[16] = {};
  const IpAddress others[] = {IpAddress::v6(v6)};
  lookup.setAddresses(addresses);
  lookup.getChannels().startAll();
  lookup.requestInfo();
  ASSERT_TRUE(eventually([&] { return endpoint.received() == 1; }));
  // An empty list after a full one, and a list of nothing but IPv6.
  lookup.setAddresses({});
  lookup.requestInfo();
  lookup.setAddresses(others);
  lookup.requestInfo();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(endpoint.received(), 1);
  EXPECT_EQ(lookup.getInfoRequest().getAddresses()->size(), 0U);
  lookup.getChannels().shutdownAll();
}

TEST(DeviceLookupTest, DestructionWithoutShutdownStopsTheThreads) {
  FakeEndpoint endpoint({fakeModule(0, 5, "F", "n")});
  {
    DeviceLookup lookup(ConnectionFactory::UDP, onLoopback(endpoint.port()));
    const IpAddress addresses[] = {kLoopback};
    lookup.setAddresses(addresses);
    lookup.getChannels().startAll();
    for (int i = 0; i < 20; ++i) lookup.requestInfo();
  }
  SUCCEED();
}

}  // namespace
}  // namespace vaxo::core
