/*
 * Feeds infos to the device registry as events and checks which modules it then finds by name,
 * serial number or MAC address. Tests fill an event, deliver it and query the registry, often
 * refilling the same event for the next module, so entries must hold copies. Look-ups that have to
 * wait do so through a fake clock, which runs scheduled deliveries during the wait on the calling
 * thread, so no real time passes. Further tests cover the key of an entry, the capacity, the sort
 * order and the text shown for a device.
 */
#include "core/ipc/behavior/device_registry.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "test_info.hpp"

namespace vaxo::core::ipc::behavior {
namespace {

using testing::TestInfo;
using Registry = DeviceRegistry<TestInfo>;
using Event = events::InfoEvent<TestInfo>;
using namespace std::chrono_literals;

// Time passes only in waits, which take their whole length at once; a test
// may schedule work (an info arriving) for a moment of this time.
class FakeClock final : public RegistryClock {
 public:
  std::int64_t nanoTime() override { return now_; }
  // Runs all work due up to and including the end of the wait, in order of time, and asks done
  // just once afterwards. The lock is released meanwhile because the work runs on this same thread
  // and may enter the registry, which needs its mutex.
  void waitFor(std::condition_variable&, std::unique_lock<std::mutex>& lock, std::chrono::nanoseconds time,
               const std::function<bool()>& done) override {
    ++waits;
    const std::int64_t end = now_ + time.count();
    lock.unlock();
    while (!due_.empty() && due_.begin()->first <= end) {
      now_ = due_.begin()->first;
      auto work = std::move(due_.begin()->second);
      // The work leaves the queue before it runs, so it may schedule more through at; anything new
      // that is due by the end still runs in this wait.
      due_.erase(due_.begin());
      work();
    }
    lock.lock();
    // When the condition holds, the clock stays at the moment of the last work instead of jumping
    // to the end. Work at 1500 ms that ends a wait therefore leaves the time at 1500 ms.
    if (!done()) now_ = end;
  }
  // The moment counts from the clock's start at 0, not from the present, and must not lie in the
  // past, because running the work sets the clock to it. Work for the same moment runs in the
  // order it was added.
  void at(std::chrono::milliseconds when, std::function<void()> work) { due_.emplace(when.count() * 1'000'000, std::move(work)); }
  std::int64_t millis() const { return now_ / 1'000'000; }
  int waits = 0;

 private:
  std::int64_t now_ = 0;
  std::multimap<std::int64_t, std::function<void()>> due_;
};

network::DeviceAddress moduleAt(std::uint32_t ip, std::int32_t sub = 0) {
  return {util::SocketAddress(util::IpAddress::v4(ip), 16665), sub};
}

// Marks the event complete whatever it was before, so a test that needs an incomplete one calls
// onEvent itself. The time is in microseconds.
void deliver(Registry& registry, Event& event, std::int64_t time = 1) {
  event.setComplete(true);
  event.setTimestamp(time);
  registry.onEvent(event, 0, true);
}

void fill(Event& event, std::string family, std::string name, std::int64_t id, std::uint32_t ip) {
  event.getInfo().family = std::move(family);
  event.getInfo().name = std::move(name);
  event.getInfo().senderIdPresent = true;
  event.getInfo().senderId = util::UniqueIdentifier(id);
  event.getInfo().network.mac = util::MacAddress(0xFFFFFFFFFFFF);
  // Events are reused, so a serial number set for an earlier module has to be cleared here; the
  // MAC address above is reset for the same reason.
  event.getInfo().hardware.serial.clear();
  event.setSource(moduleAt(ip));
}

TEST(DeviceRegistryTest, ALookUpOfAModuleThatAnsweredReturnsAfterOneScan) {
  FakeClock clock;
  Registry registry(16, clock);
  Event event;
  fill(event, "Arm", "Base", 1, 0x0A000005);
  deliver(registry, event);
  // The star matches whatever family is there, and the name matches without regard to case.
  EXPECT_EQ(registry.getModuleByName("*", "base").getAddress(), moduleAt(0x0A000005));
  EXPECT_EQ(clock.waits, 0);
}

TEST(DeviceRegistryTest, AModuleThatAnswersLaterIsFoundWhenItsEntryAppears) {
  FakeClock clock;
  Registry registry(16, clock);
  Event event;
  fill(event, "ARM-2", "Base", 1, 0x0A000005);
  // This delivery happens inside the look-up below, while it waits; both the registry and the
  // event are captured by reference and outlive it.
  clock.at(1500ms, [&] { deliver(registry, event); });
  const auto& found = registry.getModuleByName("arm*", "Base");
  EXPECT_EQ(found.getAddress(), moduleAt(0x0A000005));
  EXPECT_EQ(clock.millis(), 1500);
}

TEST(DeviceRegistryTest, AnAbsentModuleFailsAfterTwoSeconds) {
  FakeClock clock;
  Registry registry(16, clock);
  Event event;
  // The family Arms is present on purpose: a search for Arm without a star must not accept a
  // longer name.
  fill(event, "Arms", "Base", 1, 0x0A000005);
  deliver(registry, event);
  struct Case {
    std::function<void()> lookUp;
    const char* message;
  };
  const Case cases[] = {
      {[&] { registry.getModuleByName("Arm", "Base"); }, "Module 'Arm | Base' was not found"},
      {[&] { registry.getModuleBySerial("X1"); }, "Module with serial number 'X1' was not found"},
      {[&] { registry.getModuleByMac(util::MacAddress(0x0123456789AB)); },
       "Module with mac address '01:23:45:67:89:AB' was not found"},
  };
  for (const Case& c : cases) {
    // The clock runs on from one case to the next, so each wait is measured from its own start.
    // The upper bound leaves 100 ms for a last wait that goes past the two seconds.
    const std::int64_t start = clock.millis();
    try {
      c.lookUp();
      ADD_FAILURE() << c.message;
    } catch (const util::IllegalArgumentError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_GE(clock.millis() - start, 2000);
    EXPECT_LE(clock.millis() - start, 2100);
  }
}

TEST(DeviceRegistryTest, SelectorsMatchAsTheCommandsAskThem) {
  FakeClock clock;
  Registry registry(16, clock);
  Event event;
  fill(event, "Arm", "Base", 1, 0x0A000005);
  event.getInfo().hardware.serial = "AbC123";
  event.getInfo().network.mac = util::MacAddress(0x0123456789AB);
  deliver(registry, event);
  fill(event, "", "", 2, 0x0A000006);
  deliver(registry, event);  // sent no MAC
  EXPECT_EQ(registry.getModuleBySerial("abc123").getAddress(), moduleAt(0x0A000005));
  EXPECT_EQ(registry.getModuleByMac(util::MacAddress(0x0123456789AB)).getAddress(), moduleAt(0x0A000005));
  // The all-ones address is an ordinary search value here and finds the module that sent no MAC.
  EXPECT_EQ(registry.getModuleByMac(util::MacAddress(0xFFFFFFFFFFFF)).getAddress(), moduleAt(0x0A000006));
  // With both texts empty the message names the family, so that is checked first; the star in the
  // later case gets past it to the check of the name.
  EXPECT_THROW(registry.getModuleByName("", ""), util::IllegalArgumentError);
  try {
    registry.getModuleByName("", "");
  } catch (const util::IllegalArgumentError& error) {
    EXPECT_STREQ(error.what(), "Family can't be empty");
  }
  try {
    registry.getModuleByName("*", "");
  } catch (const util::IllegalArgumentError& error) {
    EXPECT_STREQ(error.what(), "Name can't be empty");
  }
  try {
    registry.getModuleBySerial("");
  } catch (const util::IllegalArgumentError& error) {
    EXPECT_STREQ(error.what(), "Serial number can't be empty");
  }
}

TEST(DeviceRegistryTest, OneEntryPerIdentifierWithTheLatestAddress) {
  Registry registry;
  Event event;
  fill(event, "Arm", "Base", 1, 0x0A000005);
  deliver(registry, event);
  fill(event, "Arm", "Elbow", 1, 0x0A000009);
  deliver(registry, event);
  ASSERT_EQ(registry.size(), 1U);
  // The vector is a temporary, but its elements are pointers to entries that the registry holds,
  // so the entry stays usable.
  const auto* entry = registry.getDevicesSorted()[0];
  EXPECT_EQ(entry->getAddress(), moduleAt(0x0A000009));
  EXPECT_EQ(entry->readInfo([](const TestInfo& info) { return info.name; }), "Elbow");
  // Without an identifier the packed address keys the entry.
  event.getInfo().senderIdPresent = false;
  event.setSource(moduleAt(0x0A000005, 3));
  deliver(registry, event);
  // Same IP address and port but another sub address, so it is a module of its own: one entry by
  // identifier and two by address make 3.
  event.setSource(moduleAt(0x0A000005, 4));
  deliver(registry, event);
  EXPECT_EQ(registry.size(), 3U);
}

TEST(DeviceRegistryTest, IsBoundedAndHoldsOnlyCompleteEntries) {
  Registry registry(2);
  Event event;
  fill(event, "A", "a", 1, 1);
  event.setComplete(false);
  registry.onEvent(event, 0, true);  // an info that was not copied whole
  EXPECT_EQ(registry.size(), 0U);

  // Both deliveries below are refused, yet one line is expected, so a repeated refusal stays
  // quiet.
  event.getInfo().failNextCopy = true;
  ::testing::internal::CaptureStderr();
  deliver(registry, event);
  deliver(registry, event);
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(registry.size(), 0U);
  EXPECT_EQ(reported, "Dropped an info for the device registry (copy refused)\n");
  event.getInfo().failNextCopy = false;

  // With room for two, identifiers 1 and 2 enter silently. Identifier 3 finds the registry full
  // and is reported, despite the earlier report about the refused copy, and 4 is met in silence.
  for (std::int64_t id = 1; id <= 4; ++id) {
    fill(event, "A", "a", id, static_cast<std::uint32_t>(id));
    ::testing::internal::CaptureStderr();
    deliver(registry, event);
    const std::string line = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.empty(), id != 3) << id;
  }
  EXPECT_EQ(registry.size(), 2U);
}

TEST(DeviceRegistryTest, DevicesSortByFamilyThenNameByUtf16Units) {
  Registry registry;
  Event event;
  // Comparing UTF-8 bytes would put EF BC A1 before F0 9F 98 80, the reverse of the order expected
  // below. Upper case comes before lower case, and Arm before the longer Arms.
  const char* names[][2] = {{"arm", "a"}, {"Arms", "a"}, {"Arm", "b"}, {"Arm", "a"}, {"\xEF\xBC\xA1", "x"},
                            {"\xF0\x9F\x98\x80", "x"}};
  std::int64_t id = 0;
  for (const auto& pair : names) {
    ++id;
    fill(event, pair[0], pair[1], id, static_cast<std::uint32_t>(id));
    deliver(registry, event);
  }
  std::vector<std::string> order;
  for (const auto* device : registry.getDevicesSorted()) {
    order.push_back(device->readInfo([](const TestInfo& info) { return info.family + "/" + info.name; }));
  }
  // U+1F600 is a surrogate pair (D83D ...) and sorts before U+FF21.
  const std::vector<std::string> expected{"Arm/a", "Arm/b", "Arms/a", "arm/a", "\xF0\x9F\x98\x80/x",
                                          "\xEF\xBC\xA1/x"};
  EXPECT_EQ(order, expected);
}

TEST(DeviceTest, LinesShowNameOrAddressMacAndAge) {
  Registry registry;
  Event event;
  fill(event, "Arm", "Base", 1, 0x0A000005);
  event.getInfo().network.mac = util::MacAddress(0x0123456789AB);
  deliver(registry, event, 1'000'000);
  fill(event, "", "", 2, 0x0A000005);
  deliver(registry, event, 1'000'000);
  fill(event, "A", "", 3, 0x0A000005);
  deliver(registry, event, 1'000'000);
  // Lines are keyed by sender identifier because the sorted order differs: the empty family comes
  // first, then A, then Arm.
  std::map<std::int64_t, std::string> lines;
  for (const auto* device : registry.getDevicesSorted()) {
    lines[device->readInfo([](const TestInfo& info) { return info.senderId.toLong(); })] =
        device->toString(1'000'000 + 5'000'000);
  }
  EXPECT_EQ(lines[1], "Arm | Base [01:23:45:67:89:AB]");
  EXPECT_EQ(lines[2], "10.0.0.5 [FF:FF:FF:FF:FF:FF]");
  EXPECT_EQ(lines[3], "A |  [FF:FF:FF:FF:FF:FF]");
  // At an age of exactly 5,000,000 microseconds the lines above carry no stale note; one
  // microsecond more adds it.
  EXPECT_EQ(registry.getDevicesSorted()[0]->toString(1'000'000 + 5'000'001), "10.0.0.5 [FF:FF:FF:FF:FF:FF] [stale: 5s]");
  EXPECT_EQ(registry.getDevicesSorted()[2]->toString(1'000'000 + 65'200'000),
            "Arm | Base [01:23:45:67:89:AB] [stale: 1m 5s]");
}

TEST(DeviceTest, StaleTimesAreShort) {
  // Seconds are always shown, while larger units that are zero are left out, as in 1h 0s. 90,061
  // seconds are 86,400 + 3,600 + 60 + 1. Fractions are cut towards zero, so -1.5 seconds gives -1s
  // and not -2s.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0s"},          {999'999, "0s"},           {61'000'000, "1m 1s"}, {3'600'000'000, "1h 0s"},
      {86'400'000'000, "1d 0s"}, {90'061'000'000, "1d 1h 1m 1s"}, {-1'500'000, "-1s"},
  };
  for (const auto& [micros, text] : cases) {
    std::string out;
    DeviceText::appendStaleTime(micros, out);
    EXPECT_EQ(out, text) << micros;
  }
}

}  // namespace
}  // namespace vaxo::core::ipc::behavior
