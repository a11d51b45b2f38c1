// The lookup end to end on loopback: requests leave through the lookup's own
// socket, a fake endpoint answers for the modules behind it, and the
// registry collects them.
#include "core/device_lookup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/util/errors.hpp"
#include "eventually.hpp"
#include "fake_endpoint.hpp"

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
