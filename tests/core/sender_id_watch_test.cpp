// The watch beside the lookup's registry: one warning per sender id that
// answers from two addresses, none for repeats from one address or for
// modules without an id, and a fixed bound on what it remembers.
#include "core/sender_id_watch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "captured_reports.hpp"
#include "core/messages/nano/nano_info.hpp"

namespace vaxo::core {
namespace {

using ipc::network::DeviceAddress;
using RootMessage = protocol::protos::core::RootMessage;

DeviceAddress at(std::uint32_t ip, std::int32_t subAddress) {
  return DeviceAddress(util::SocketAddress(util::IpAddress::v4(ip), 16665), subAddress);
}

// One answer: the info of a module with that sender id (none: without) from that address.
void hear(SenderIdWatch& watch, std::optional<std::uint64_t> senderId, const DeviceAddress& from) {
  RootMessage root;
  if (senderId) root.setSenderId(*senderId);
  messages::nano::NanoInfo view(root);
  SenderIdWatch::Event event;
  event.getInfo().copyFrom(view);
  event.setSource(from);
  event.setComplete(true);
  watch.onEvent(event, 0, true);
}

TEST(SenderIdWatchTest, OneWarningPerSenderIdHeardFromTwoAddresses) {
  struct Answer {
    std::optional<std::uint64_t> id;
    std::uint32_t ip;
    std::int32_t subAddress;
  };
  const Answer answers[] = {
      {7, 0xC0000202, 0},           // first heard
      {7, 0xC0000202, 0},           // the same module again
      {std::nullopt, 0xC0000202, 0}, {std::nullopt, 0xC0000201, 0},  // no id: told apart by address
      {8, 0xC0000202, 1},
      {7, 0xC0000201, 0},           // another endpoint: told
      {7, 0xC0000203, 0},           // a third: already told
      {8, 0xC0000202, 2},           // another module behind the endpoint: told
      {8, 0xC0000202, 1},
  };
  vaxo::testing::CapturedReports reports;
  SenderIdWatch watch;
  for (const Answer& answer : answers) hear(watch, answer.id, at(answer.ip, answer.subAddress));
  EXPECT_EQ(watch.getSharedCount(), 2U);
  EXPECT_EQ(reports.err(), "") << "told once, when the lookup ends";
  watch.onShutdown();
  watch.onShutdown();
  EXPECT_EQ(reports.err(),
            "[Warning]: two modules answered with the sender id 7, from 192.0.2.2:16665;0 and from "
            "192.0.2.1:16665;0, and so did 1 more sender id; each is listed as one device\n");
}

// A module of this host reached at two of its own addresses (127.0.0.1 and
// another loopback address here, which are this host's on any machine) at
// one port and sub-address is one module: no warning. Another port or
// sub-address at those addresses is another endpoint, and told.
TEST(SenderIdWatchTest, OneModuleAtTwoOfTheHostsOwnAddressesIsNoConflict) {
  vaxo::testing::CapturedReports reports;
  SenderIdWatch watch;
  hear(watch, 7, at(0x7F000001, 0));
  hear(watch, 7, at(0x7F000002, 0));
  hear(watch, 8, at(0x7F000001, 0));
  hear(watch, 8, at(0x7F000002, 1));
  watch.onShutdown();
  EXPECT_EQ(watch.getSharedCount(), 1U);
  EXPECT_EQ(reports.err(),
            "[Warning]: two modules answered with the sender id 8, from 127.0.0.1:16665;0 and from "
            "127.0.0.2:16665;1; they are listed as one device\n");
}

// One simulator reached through two addresses shares all its ids: one
// line with the count, or the plain warning for a single id, or nothing.
TEST(SenderIdWatchTest, ManySharedIdsAreToldOnceWithTheirCount) {
  struct Case {
    std::uint64_t shared;
    std::string told;
  };
  const Case cases[] = {
      {0, ""},
      {1, "[Warning]: two modules answered with the sender id 7, from 192.0.2.1:16665;0 and from "
          "127.0.0.1:16665;0; they are listed as one device\n"},
      {3500, "[Warning]: two modules answered with the sender id 7, from 192.0.2.1:16665;0 and from "
             "127.0.0.1:16665;0, and so did 3499 more sender ids; each is listed as one device\n"},
  };
  for (const Case& c : cases) {
    vaxo::testing::CapturedReports reports;
    SenderIdWatch watch;
    for (std::uint64_t i = 0; i < 3500; ++i) hear(watch, 7 | i << 32, at(0xC0000201, static_cast<std::int32_t>(i)));
    for (std::uint64_t i = 0; i < c.shared; ++i) hear(watch, 7 | i << 32, at(0x7F000001, static_cast<std::int32_t>(i)));
    watch.onShutdown();
    EXPECT_EQ(watch.getSharedCount(), c.shared);
    EXPECT_EQ(reports.err(), c.told);
  }
}

TEST(SenderIdWatchTest, IdentifiersBeyondItsCapacityAreNotWatched) {
  vaxo::testing::CapturedReports reports;
  SenderIdWatch watch;
  for (std::uint64_t id = 1; id <= SenderIdWatch::kCapacity; ++id) hear(watch, id << 32, at(0xC0000202, 0));
  const std::uint64_t late = (SenderIdWatch::kCapacity + 1) << 32;
  hear(watch, late, at(0xC0000202, 0));
  hear(watch, late, at(0xC0000201, 0));
  EXPECT_EQ(watch.getSharedCount(), 0U);
  // Those it holds are still watched.
  hear(watch, std::uint64_t{1} << 32, at(0xC0000201, 0));
  EXPECT_EQ(watch.getSharedCount(), 1U);
  watch.onShutdown();
  EXPECT_NE(reports.err().find("sender id 100000000,"), std::string::npos) << reports.err();
}

}  // namespace
}  // namespace vaxo::core
