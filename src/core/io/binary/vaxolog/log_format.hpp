#pragma once
// The vaxolog file format: the one definition of its records and constants,
// included by every reader and writer of logs (doc/log_format.md).
//
// A log is a run of records, every multi-byte field big-endian, each record
// opening with a 32-bit magic whose upper 16 bits are 0x73B1. The header
// records (address map, start time, time offset) come first, then one entry
// per received packet:
//
//   address map   73B10002  reserved(2) count(2, signed) count x address(8)
//   start time    73B10003  microseconds(8, signed, never negative)
//   time offset   73B10004  microseconds(8, signed)
//   entry         73B10001 / 73B10005 / 73B10006
//                 source(8) length(4, signed) timestamp(8) payload(length)
//
// A packed address holds the sub-address in bytes 0-1, the port in bytes
// 2-3 and the IPv4 address in bytes 4-7. There is no signature, trailer or
// alignment: the file ends with the last payload byte.
//
// LogEntry is the one reused holder a reader fills per entry (nothing is
// allocated per entry); LogHeader::ImmutableLogHeader is a value that may
// be shared between threads; LogHeader::Builder belongs to one thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/ipc/events/payload_type.hpp"
#include "core/ipc/network/address_map.hpp"

namespace vaxo::core::io::binary::vaxolog {

using ipc::events::PayloadType;
using ipc::network::AddressMap;

// ---- magics and sizes ----
inline constexpr std::int32_t kMagicPrefix = 0x73B1;
inline constexpr std::int32_t kFeedbackMagic = 0x73B10001;
inline constexpr std::int32_t kAddressMapMagic = 0x73B10002;
inline constexpr std::int32_t kStartTimeMagic = 0x73B10003;
inline constexpr std::int32_t kTimeOffsetMagic = 0x73B10004;
inline constexpr std::int32_t kInfoMagic = 0x73B10005;
inline constexpr std::int32_t kUserStateMagic = 0x73B10006;

// The magic a reader holds while no record magic is in hand. Shifting one
// to three bytes into it from the right never puts 0x73B1 into its upper
// half, so a byte-wise scan cannot find a magic before four fresh bytes.
// Never written to a file.
inline constexpr std::int32_t NO_MAGIC = static_cast<std::int32_t>(0x8C4E8C4Eu);

inline constexpr std::int32_t kMagicSize = 4;
// Source, length and timestamp after an entry's magic.
inline constexpr std::int32_t kEntryHeaderSize = 20;
// Magic and entry header: an entry is this plus its payload length.
inline constexpr std::int32_t kEntryOverhead = kMagicSize + kEntryHeaderSize;
// Magic, reserved and count before the packed addresses.
inline constexpr std::int32_t kAddressMapOverhead = 8;
inline constexpr std::int32_t kPackedAddressSize = 8;
// Magic and the 64-bit value of a start-time or time-offset record.
inline constexpr std::int32_t kTimeRecordSize = 12;
// The signed 16-bit count field bounds an address-map record.
inline constexpr std::int32_t kMaxAddressCount = 32767;
// The payload array of a LogEntry: the largest datagram a module sends.
inline constexpr std::int32_t kMaxPayloadSize = 1500;

constexpr bool isEntryMagic(std::int32_t magic) noexcept {
  return magic == kFeedbackMagic || magic == kInfoMagic || magic == kUserStateMagic;
}
// Any magic of the format, known kind or not.
constexpr bool isRecordMagic(std::int32_t magic) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(magic) >> 16) == kMagicPrefix;
}
constexpr bool isHeaderMagic(std::int32_t magic) noexcept {
  return magic == kAddressMapMagic || magic == kStartTimeMagic || magic == kTimeOffsetMagic;
}
// The magic in hand with the next byte shifted in from the right, the
// oldest byte dropped: how a reader passes over bytes that form no record,
// one at a time, so that a magic beginning at any offset is found.
constexpr std::int32_t shiftIntoMagic(std::int32_t magic, std::uint8_t byte) noexcept {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(magic) << 8) | byte);
}

// ---- PayloadType ----
// The entry magic of each kind; Feedback 73B10001, Info 73B10005, UserState
// 73B10006.
constexpr std::int32_t magicOf(PayloadType type) noexcept {
  switch (type) {
    case PayloadType::Feedback: return kFeedbackMagic;
    case PayloadType::Info: return kInfoMagic;
    case PayloadType::UserState: return kUserStateMagic;
  }
  return NO_MAGIC;
}
// The kind's text, its name.
std::string toString(PayloadType type);
// The three kinds in declaration order, a new array on every call.
std::array<PayloadType, 3> payloadTypeValues() noexcept;
// The kind whose magic this is; AssertionError "Unknown payload type" for
// any other value.
PayloadType payloadTypeFromMagic(std::int32_t magic);

// ---- LogEntry ----
// The mutable holder of one entry; readers refill one entry per file.
class LogEntry {
 public:
  LogEntry() = default;
  LogEntry(const LogEntry&) = delete;
  LogEntry& operator=(const LogEntry&) = delete;

  // payloadTypeFromMagic(magic).
  PayloadType getPayloadType() const { return payloadTypeFromMagic(magic); }
  // The payload bytes in use, payload[0, length); empty for a length outside
  // the array.
  std::span<const std::byte> payloadBytes() const noexcept;
  // "LogEntry(magic=<m>, timestamp=<t>, source=<s>, length=<n>)".
  std::string toString() const;

  std::int32_t magic = 0;
  std::int64_t timestamp = 0;
  // The packed device address of the sender.
  std::int64_t source = 0;
  std::int32_t length = 0;
  // Bytes past length are left over from earlier entries.
  std::array<std::byte, kMaxPayloadSize> payload{};
};

// ---- LogHeader ----
// A log's header: its address map (shared, never null; the shared empty map
// when the log has none), start time (-1 for none), and the offset from
// local to wall-clock time with its flag.
class LogHeader {
 public:
  class Builder;
  class ImmutableLogHeader;

  // A new builder, cleared.
  static Builder newBuilder();
  // The shared empty address map of headers without one.
  static const std::shared_ptr<const AddressMap>& emptyAddressMap();

  const std::shared_ptr<const AddressMap>& getAddressMap() const noexcept { return addressMap_; }
  std::int64_t getStartTime() const noexcept { return startTime_; }
  std::int64_t getAbsoluteTimeOffset() const noexcept { return absoluteTimeOffset_; }
  bool hasAbsoluteTimeOffset() const noexcept { return hasAbsoluteTimeOffset_; }
  // Whether the map holds at least one address.
  bool hasAddressMap() const noexcept { return addressMap_->size() > 0; }
  // Whether a header record was read into it: each kind leaves a mark that
  // the cleared header lacks (a map is never empty, a start time never
  // negative, an offset sets its flag).
  bool holdsRecord() const noexcept { return hasAddressMap() || startTime_ >= 0 || hasAbsoluteTimeOffset_; }

 protected:
  LogHeader() noexcept;
  LogHeader(const LogHeader&) = default;
  LogHeader& operator=(const LogHeader&) = default;
  ~LogHeader() = default;

  std::shared_ptr<const AddressMap> addressMap_;
  std::int64_t startTime_ = -1;
  std::int64_t absoluteTimeOffset_ = 0;
  bool hasAbsoluteTimeOffset_ = false;
};

// The changeable, reusable form. Not thread-safe.
class LogHeader::Builder final : public LogHeader {
 public:
  Builder() noexcept = default;

  // Shared empty map, start time -1, offset 0 without its flag.
  Builder& clear() noexcept;
  // Keeps the map (shared, not copied). IllegalArgumentError "AddressMap
  // can't be empty" for a map without addresses, the builder unchanged;
  // NullArgumentError for a null map.
  Builder& setAddressMap(std::shared_ptr<const AddressMap> map);
  // IllegalArgumentError "time must be positive" below 0 (0 is accepted).
  Builder& setStartTime(std::int64_t time);
  // Any value; sets the flag.
  Builder& setAbsoluteTimeOffset(std::int64_t offset) noexcept;

  ImmutableLogHeader build() const;
};

// The value form: never changes, may be shared freely. Equal when the
// numbers match and both hold the same address map object (maps have no
// value equality).
class LogHeader::ImmutableLogHeader final : public LogHeader {
 public:
  // The cleared header.
  ImmutableLogHeader() noexcept = default;
  ImmutableLogHeader(const ImmutableLogHeader&) = default;
  ImmutableLogHeader& operator=(const ImmutableLogHeader&) = default;

  Builder toBuilder() const;
  bool equals(const ImmutableLogHeader& other) const noexcept;
  std::int32_t hashCode() const noexcept;
  // "{addressMap: <map>, startTime: <t>, absoluteTimeOffset: <o>,
  // hasAbsoluteTimeOffset: <true|false>}".
  std::string toString() const;

  friend bool operator==(const ImmutableLogHeader& a, const ImmutableLogHeader& b) noexcept { return a.equals(b); }

 private:
  friend class Builder;
};

}  // namespace vaxo::core::io::binary::vaxolog
