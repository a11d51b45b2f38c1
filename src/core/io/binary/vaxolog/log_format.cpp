/*
 * Maps entry magics to payload kinds and back, and builds the header values that readers hand out.
 * Header data passes from a Builder, whose setters reject an empty map or a negative start time,
 * through build() into an immutable copy, and toBuilder() leads back. All cleared headers point at
 * one shared empty map, so the map pointer is never null and headers without addresses can compare
 * equal by map identity.
 */
#include "core/io/binary/vaxolog/log_format.hpp"

#include <fmt/format.h>

#include "core/io/binary/vaxolog/log_errors.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::binary::vaxolog {

std::string toString(PayloadType type) { return std::string(ipc::events::nameOf(type)); }

std::array<PayloadType, 3> payloadTypeValues() noexcept {
  return {PayloadType::Feedback, PayloadType::Info, PayloadType::UserState};
}

// Inverts magicOf by trying each listed kind, so a kind missing from payloadTypeValues is never
// found, even if magicOf knows it.
PayloadType payloadTypeFromMagic(std::int32_t magic) {
  for (const PayloadType type : payloadTypeValues()) {
    if (magicOf(type) == magic) return type;
  }
  throw AssertionError("Unknown payload type");
}

std::span<const std::byte> LogEntry::payloadBytes() const noexcept {
  // Tested before the cast, which would turn -1 into a huge size. A length of 1500 yields the
  // whole array, 1501 nothing.
  if (length < 0 || length > kMaxPayloadSize) return {};
  return std::span<const std::byte>(payload).first(static_cast<std::size_t>(length));
}

std::string LogEntry::toString() const {
  // The magic prints in decimal: 73B10001 appears as 1940979713.
  return fmt::format("LogEntry(magic={}, timestamp={}, source={}, length={})", magic, timestamp, source, length);
}

const std::shared_ptr<const AddressMap>& LogHeader::emptyAddressMap() {
  // Points at the one empty map of the address maps without owning it.
  static const std::shared_ptr<const AddressMap> empty(std::shared_ptr<const AddressMap>(), &AddressMap::EMPTY);
  return empty;
}

LogHeader::LogHeader() noexcept : addressMap_(emptyAddressMap()) {}

LogHeader::Builder LogHeader::newBuilder() { return Builder(); }

LogHeader::Builder& LogHeader::Builder::clear() noexcept {
  addressMap_ = emptyAddressMap();
  startTime_ = -1;
  absoluteTimeOffset_ = 0;
  hasAbsoluteTimeOffset_ = false;
  return *this;
}

LogHeader::Builder& LogHeader::Builder::setAddressMap(std::shared_ptr<const AddressMap> map) {
  if (map == nullptr) throw util::NullArgumentError("addressMap");
  if (map->size() < 1) throw util::IllegalArgumentError("AddressMap can't be empty");
  addressMap_ = std::move(map);
  return *this;
}

LogHeader::Builder& LogHeader::Builder::setStartTime(std::int64_t time) {
  if (time < 0) throw util::IllegalArgumentError("time must be positive");
  startTime_ = time;
  return *this;
}

LogHeader::Builder& LogHeader::Builder::setAbsoluteTimeOffset(std::int64_t offset) noexcept {
  absoluteTimeOffset_ = offset;
  hasAbsoluteTimeOffset_ = true;
  return *this;
}

LogHeader::ImmutableLogHeader LogHeader::Builder::build() const {
  ImmutableLogHeader header;
  // Copies only the shared base part. The map is shared by pointer, so the builder can be changed
  // or cleared afterwards without affecting this header.
  static_cast<LogHeader&>(header) = static_cast<const LogHeader&>(*this);
  return header;
}

LogHeader::Builder LogHeader::ImmutableLogHeader::toBuilder() const {
  Builder builder = newBuilder();
  // Unset fields are skipped because the setters would throw on an empty map or on -1; the new
  // builder already holds those defaults.
  if (hasAddressMap()) builder.setAddressMap(addressMap_);
  if (startTime_ != -1) builder.setStartTime(startTime_);
  if (hasAbsoluteTimeOffset_) builder.setAbsoluteTimeOffset(absoluteTimeOffset_);
  return builder;
}

bool LogHeader::ImmutableLogHeader::equals(const ImmutableLogHeader& other) const noexcept {
  // Two readings of one log that has an address map differ here, as each reading creates its own
  // map object.
  return this == &other || (startTime_ == other.startTime_ && absoluteTimeOffset_ == other.absoluteTimeOffset_ &&
                            hasAbsoluteTimeOffset_ == other.hasAbsoluteTimeOffset_ &&
                            addressMap_.get() == other.addressMap_.get());
}

namespace {

// Both halves count, but -1 folds to 0, so start times -1 and 0 hash alike and only equals
// separates them.
std::uint32_t fold(std::uint64_t value) noexcept { return static_cast<std::uint32_t>(value ^ (value >> 32)); }

}  // namespace

std::int32_t LogHeader::ImmutableLogHeader::hashCode() const noexcept {
  // The map counts by identity, as equals does.
  std::uint32_t h = 59u + fold(static_cast<std::uint64_t>(startTime_));
  h = 59u * h + fold(static_cast<std::uint64_t>(absoluteTimeOffset_));
  // Separates an offset set to 0 from none.
  h = 59u * h + (hasAbsoluteTimeOffset_ ? 79u : 97u);
  h = 59u * h + (addressMap_ ? fold(reinterpret_cast<std::uintptr_t>(addressMap_.get())) : 43u);
  return static_cast<std::int32_t>(h);
}

std::string LogHeader::ImmutableLogHeader::toString() const {
  return fmt::format("{{addressMap: {}, startTime: {}, absoluteTimeOffset: {}, hasAbsoluteTimeOffset: {}}}",
                     addressMap_ ? addressMap_->toString() : std::string("null"), startTime_, absoluteTimeOffset_,
                     hasAbsoluteTimeOffset_ ? "true" : "false");
}

}  // namespace vaxo::core::io::binary::vaxolog
