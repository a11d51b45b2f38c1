#pragma once
// One entry of the device registry: a copy of the latest info a module sent,
// the address it came from and when it arrived, with a one-line text form
// that tells the entry's age, and the family-then-name order of the device
// list.
//
// Record is the info record the entry copies into (the plain info record in
// the program): the entry owns one, made with it and overwritten in place
// by every update, so an update costs no allocation. The entry's spin lock
// guards the copy, the address and the text buffer; only the registry's
// consumer thread writes (holding the registry's lock around it, then this
// one: always in that order), readers on other threads take this lock
// through readInfo, getAddress and toString.
//
//   std::string line = entry.toString();  // "Arm | Base [01:23:45:67:89:AB] [stale: 1m 5s]"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ipc/behavior/device_text.hpp"
#include "core/ipc/network/device_address.hpp"
#include "core/ipc/timestamp.hpp"
#include "util/mac_address.hpp"
#include "util/spin_locks.hpp"

namespace vaxo::core::ipc::behavior {

// What the registry reads of an info record.
template <typename R>
concept DeviceRecord = std::default_initializable<R> && requires(R& record, const R& source) {
  record.copyFrom(source);
  { source.getFamily() } -> std::convertible_to<std::string_view>;
  { source.getName() } -> std::convertible_to<std::string_view>;
  { source.getNetworkInfo().getMacAddress() } -> std::convertible_to<util::MacAddress>;
  { source.getHardwareInfo().getSerialNumber() } -> std::convertible_to<std::string_view>;
};

// Entries older than this many microseconds print their age.
inline constexpr std::int64_t kStaleAfterMicros = 5'000'000;

template <DeviceRecord Record>
class Device {
 public:
  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Stores the time, then copies the info in place. A failing copy passes
  // on with the lock released.
  void update(std::int64_t timestamp, const Record& info) {
    util::SpinLockGuard guard(lock_);
    lastUpdate_.store(timestamp, std::memory_order_release);
    info_.copyFrom(info);
  }

  void setAddress(const network::DeviceAddress& address) {
    util::SpinLockGuard guard(lock_);
    address_ = address;
  }
  // Absent until the first update completed.
  std::optional<network::DeviceAddress> getAddress() const {
    util::SpinLockGuard guard(lock_);
    return address_;
  }
  std::int64_t getLastUpdate() const { return lastUpdate_.load(std::memory_order_acquire); }

  // Applies fn to the info copy under the entry's lock and returns its result.
  template <typename Fn>
  decltype(auto) readInfo(Fn&& fn) const {
    util::SpinLockGuard guard(lock_);
    return fn(static_cast<const Record&>(info_));
  }

  // "<family> | <name>" (or the IP address when both are empty), " [<MAC>]",
  // and " [stale: <age>]" when the last update is more than 5 s before now.
  std::string toString() const { return toString(Timestamp::now()); }
  std::string toString(std::int64_t nowMicros) const {
    util::SpinLockGuard guard(lock_);
    text_.clear();
    const std::string_view family = info_.getFamily();
    const std::string_view name = info_.getName();
    if (!family.empty() || !name.empty()) {
      text_.append(family).append(" | ").append(name);
    } else if (address_) {
      text_.append(address_->getAddress().toString());
    }
    text_.append(" [").append(util::MacAddress(info_.getNetworkInfo().getMacAddress()).toString()).append("]");
    const std::int64_t age = nowMicros - getLastUpdate();
    if (age > kStaleAfterMicros) {
      text_.append(" [stale: ");
      DeviceText::appendStaleTime(age, text_);
      text_.append("]");
    }
    return text_;
  }

  // The copy without the lock: for the registry, under its own lock, which
  // excludes the one writer.
  const Record& infoUnderRegistryLock() const { return info_; }

  // Family, then name, by UTF-16 code units; no further tie-break.
  struct FamilyNameComparator {
    std::int32_t compare(const Device& a, const Device& b) const {
      const std::int32_t byFamily = DeviceText::compareUtf16(a.info_.getFamily(), b.info_.getFamily());
      return byFamily != 0 ? byFamily : DeviceText::compareUtf16(a.info_.getName(), b.info_.getName());
    }
    bool operator()(const Device* a, const Device* b) const { return compare(*a, *b) < 0; }
  };

 private:
  mutable std::atomic<bool> lock_{false};  // guards everything below
  Record info_;
  std::optional<network::DeviceAddress> address_;
  std::atomic<std::int64_t> lastUpdate_{0};
  mutable std::string text_;  // toString's scratch, reused
};

}  // namespace vaxo::core::ipc::behavior
