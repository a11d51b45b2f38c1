#pragma once
// The modules that answered a lookup: a subscriber of the lookup's "info"
// channel that keeps one entry per module identifier (its sender id, else
// its packed address) with the latest info, and the timed look-ups by MAC
// address, family and name, or serial number with which commands pick
// their targets.
//
// Bounded: at most `capacity` entries; infos of further modules are dropped
// (reported once). Only complete entries are ever visible: a new entry is
// filled before it is inserted, and incomplete info events are skipped. A
// failure with one event is reported once per distinct text and the event
// dropped; the registry goes on.
//
// One writer, the info channel's consumer thread; readers on the command's
// thread. The registry's spin lock guards the map and every write to an
// entry (then the entry's own lock: always in that order); a monitor wakes
// waiting look-ups when an entry is added. Look-ups scan at once, again on
// every new entry and at least every 100 ms, and give up after 2000 ms.
//
//   DeviceRegistry<SimpleInfo> registry;
//   infoChannel.addSubscriber(registry);
//   auto& arm = registry.getModuleByName("*", "Base");

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/ipc/behavior/device.hpp"
#include "core/ipc/behavior/device_text.hpp"
#include "core/ipc/behavior/registry_clock.hpp"
#include "core/ipc/event_subscriber.hpp"
#include "core/ipc/events/info_event.hpp"
#include "util/errors.hpp"
#include "util/mac_address.hpp"
#include "util/repeat_error_tracker.hpp"
#include "util/report.hpp"
#include "util/spin_locks.hpp"
#include "util/unique_identifier.hpp"
#include "util/wildcard_pattern.hpp"

namespace vaxo::core::ipc::behavior {

template <typename Record>
  requires DeviceRecord<Record> && events::InfoRecord<Record>
class DeviceRegistry final : public EventSubscriber<events::InfoEvent<Record>> {
 public:
  using Entry = Device<Record>;
  using Selector = std::function<bool(const Entry&)>;

  static constexpr std::size_t kDefaultCapacity = 4096;
  static constexpr std::chrono::milliseconds kLookupLimit{2000};
  static constexpr std::chrono::milliseconds kRescanPeriod{100};

  explicit DeviceRegistry(std::size_t capacity = kDefaultCapacity, RegistryClock& clock = RegistryClock::system())
      : capacity_(capacity), clock_(clock) {
    entries_.reserve(capacity);
  }
  DeviceRegistry(const DeviceRegistry&) = delete;
  DeviceRegistry& operator=(const DeviceRegistry&) = delete;

  void onEvent(events::InfoEvent<Record>& event, std::int64_t, bool) override {
    if (!event.isComplete() || !event.getSource()) return;
    try {
      record(event);
    } catch (const std::exception& error) {
      errors_.println("Dropped an info for the device registry", error);
    }
  }

  // Every entry, shared, sorted by the order with a stable sort.
  template <typename Order = typename Entry::FamilyNameComparator>
  std::vector<Entry*> getDevicesSorted(Order order = Order()) const {
    util::SpinLockGuard guard(lock_);
    std::vector<Entry*> devices;
    devices.reserve(entries_.size());
    for (const auto& [id, entry] : entries_) devices.push_back(entry.get());
    std::stable_sort(devices.begin(), devices.end(), order);
    return devices;
  }

  std::size_t size() const {
    util::SpinLockGuard guard(lock_);
    return entries_.size();
  }

  // The first entry the selector matches, waiting up to 2000 ms for one to
  // appear; null after that. The selector's failure passes on.
  Entry* findOneOrNull(const Selector& selector) const {
    const std::int64_t start = clock_.nanoTime();
    for (;;) {
      const auto elapsed = std::chrono::nanoseconds(clock_.nanoTime() - start);
      if (elapsed >= kLookupLimit) return nullptr;
      std::uint64_t seen = 0;
      {
        std::lock_guard<std::mutex> monitorLock(monitorMutex_);
        seen = generation_;
      }
      if (Entry* found = scan(selector)) return found;
      std::unique_lock<std::mutex> monitorLock(monitorMutex_);
      clock_.waitFor(monitor_, monitorLock, kRescanPeriod, [&] { return generation_ != seen; });
    }
  }

  // IllegalArgumentError "Module with mac address '<MAC>' was not found".
  Entry& getModuleByMac(const util::MacAddress& mac) const {
    Entry* found = findOneOrNull([&](const Entry& entry) {
      return util::MacAddress(entry.infoUnderRegistryLock().getNetworkInfo().getMacAddress()) == mac;
    });
    if (found == nullptr) {
      throw util::IllegalArgumentError(fmt::format("Module with mac address '{}' was not found", mac.toString()));
    }
    return *found;
  }

  // The name equal ignoring case and the whole family matching the wildcard
  // pattern ignoring ASCII case. IllegalArgumentError "Family can't be
  // empty", "Name can't be empty", "Module '<family> | <name>' was not found".
  Entry& getModuleByName(std::string_view family, std::string_view name) const {
    if (family.empty()) throw util::IllegalArgumentError("Family can't be empty");
    if (name.empty()) throw util::IllegalArgumentError("Name can't be empty");
    const util::WildcardPattern pattern = util::WildcardPattern::compile(DeviceText::asciiLower(family));
    Entry* found = findOneOrNull([&](const Entry& entry) {
      const Record& info = entry.infoUnderRegistryLock();
      return DeviceText::equalsIgnoreCase(info.getName(), name) &&
             pattern.matches(DeviceText::asciiLower(info.getFamily()));
    });
    if (found == nullptr) throw util::IllegalArgumentError(fmt::format("Module '{} | {}' was not found", family, name));
    return *found;
  }

  // IllegalArgumentError "Serial number can't be empty", "Module with serial
  // number '<serial>' was not found".
  Entry& getModuleBySerial(std::string_view serial) const {
    if (serial.empty()) throw util::IllegalArgumentError("Serial number can't be empty");
    Entry* found = findOneOrNull([&](const Entry& entry) {
      return DeviceText::equalsIgnoreCase(entry.infoUnderRegistryLock().getHardwareInfo().getSerialNumber(), serial);
    });
    if (found == nullptr) {
      throw util::IllegalArgumentError(fmt::format("Module with serial number '{}' was not found", serial));
    }
    return *found;
  }

 private:
  void record(events::InfoEvent<Record>& event) {
    const util::UniqueIdentifier id = event.getSourceId();
    {
      util::SpinLockGuard guard(lock_);
      const auto at = entries_.find(id);
      if (at != entries_.end()) {
        at->second->update(event.getTimestamp(), event.getInfo());
        at->second->setAddress(*event.getSource());
        return;
      }
      if (entries_.size() >= capacity_) {
        if (!reportedFull_) {
          reportedFull_ = true;
          util::report::err(
              fmt::format("The device registry holds {} devices; infos of further devices are dropped\n", capacity_));
        }
        return;
      }
    }
    // Filled before anyone can see it; the only writer is this thread, so
    // the identifier is still free when it goes in.
    auto entry = std::make_unique<Entry>();
    entry->update(event.getTimestamp(), event.getInfo());
    entry->setAddress(*event.getSource());
    {
      util::SpinLockGuard guard(lock_);
      entries_.emplace(id, std::move(entry));
    }
    {
      std::lock_guard<std::mutex> monitorLock(monitorMutex_);
      ++generation_;
    }
    monitor_.notify_all();
  }

  Entry* scan(const Selector& selector) const {
    util::SpinLockGuard guard(lock_);
    for (const auto& [id, entry] : entries_) {
      if (selector(*entry)) return entry.get();
    }
    return nullptr;
  }

  const std::size_t capacity_;
  RegistryClock& clock_;
  mutable std::atomic<bool> lock_{false};  // guards entries_ and writes to entries
  std::unordered_map<util::UniqueIdentifier, std::unique_ptr<Entry>> entries_;
  mutable std::mutex monitorMutex_;
  mutable std::condition_variable monitor_;  // woken when an entry is added
  std::uint64_t generation_ = 0;            // entries added, under monitorMutex_
  bool reportedFull_ = false;               // consumer thread only
  util::RepeatErrorTracker errors_;         // consumer thread only
};

}  // namespace vaxo::core::ipc::behavior
