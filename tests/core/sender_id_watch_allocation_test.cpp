// Counts every operator new while the lookup's sender id watch hears answer
// after answer, new identifiers and repeats alike: it allocates only for the
// one warning of an identifier heard from two addresses.
#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "captured_reports.hpp"
#include "core/messages/nano/nano_info.hpp"
#include "core/sender_id_watch.hpp"

namespace vaxo::core {
namespace {

using ipc::network::DeviceAddress;

TEST(SenderIdWatchAllocationTest, HearingAllocatesNothingButAWarning) {
  vaxo::testing::CapturedReports reports;
  SenderIdWatch watch;
  std::vector<SenderIdWatch::Event> events(64);
  for (std::size_t i = 0; i < events.size(); ++i) {
    protocol::protos::core::RootMessage root;
    root.setSenderId(i << 32);
    messages::nano::NanoInfo view(root);
    events[i].getInfo().copyFrom(view);
    events[i].setSource(DeviceAddress(util::SocketAddress(util::IpAddress::v4(0xC0000202), 16665),
                                      static_cast<std::int32_t>(i)));
    events[i].setComplete(true);
  }
  const std::uint64_t quiet = ::vaxo::testing::allocationsDuring([&] {
    for (int round = 0; round < 100; ++round) {
      for (auto& event : events) watch.onEvent(event, 0, true);
    }
  });
  EXPECT_EQ(quiet, 0U);
  EXPECT_EQ(reports.err(), "");
  // The same id from another address: one warning, then quiet again.
  events[3].setSource(DeviceAddress(util::SocketAddress(util::IpAddress::v4(0xC0000282), 16665), 3));
  watch.onEvent(events[3], 0, true);
  EXPECT_EQ(watch.getSharedCount(), 1U);
  const std::uint64_t again = ::vaxo::testing::allocationsDuring([&] {
    for (int round = 0; round < 100; ++round) watch.onEvent(events[3], 0, true);
  });
  EXPECT_EQ(again, 0U);
}

}  // namespace
}  // namespace vaxo::core
