/*
 * Carries a frame from bytes to a lasting record. TestView::parseFrom fills one root message that
 * is reused for each frame, the view's getters read from it, and TestInfo::copyFrom takes the
 * values over before the next parse replaces them.
 */
#pragma once
// A small info record and info view for the backbone tests, in place of the
// message model's: the view decodes real frames into a root message and
// reads the identity fields the registry keys and selects by; the record
// copies them.

#include <fmt/format.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "protocol/proto_decoder.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "util/mac_address.hpp"
#include "util/unique_identifier.hpp"

namespace vaxo::core::ipc::testing {

struct TestNetwork {
  // All 48 bits set stands for no address, the same value that TestView::mac gives when the frame
  // has none.
  util::MacAddress mac{0xFFFFFFFFFFFF};
  util::MacAddress getMacAddress() const { return mac; }
};

struct TestHardware {
  std::string serial;
  // The view points into the record's own string, so it is valid only until the serial changes or
  // the record goes away.
  std::string_view getSerialNumber() const { return serial; }
};

class TestView {
 public:
  bool parseFrom(std::int64_t rxTime, std::span<const std::byte> bytes) {
    // Decoding merges into what is there, so fields of the previous frame would show through
    // without the clear.
    root_.clear();
    try {
      decoder_.mergeDelimitedFrom(bytes, 0, static_cast<std::int64_t>(bytes.size()), root_);
    } catch (const std::exception&) {
      // A refused frame is only counted; rxTime_ keeps the value of the last good one, since it is
      // set after decoding.
      ++failures;
      return false;
    }
    rxTime_ = rxTime;
    return true;
  }
  void clear() { root_.clear(); }

  // A MAC address counts as a sender id too, because getSenderId can make one from it.
  bool hasSenderId() const { return root_.hasSenderId() || root_.getEthernetInfo().hasMacAddress(); }
  util::UniqueIdentifier getSenderId() const {
    if (root_.hasSenderId()) return util::UniqueIdentifier(static_cast<std::int64_t>(root_.getSenderId()));
    // Puts 0x7A above the 48 bits of the address: 0x001122334455 becomes 0x7A001122334455.
    return util::UniqueIdentifier(static_cast<std::int64_t>(root_.getEthernetInfo().getMacAddress() | (0x7AULL << 48)));
  }
  std::string family() const { return root_.getSettings().getName().getFamily().getString(); }
  std::string name() const { return root_.getSettings().getName().getName().getString(); }
  std::string serial() const { return root_.getHardwareInfo().getSerialNumber().getString(); }
  util::MacAddress mac() const {
    const auto& ethernet = root_.getEthernetInfo();
    return ethernet.hasMacAddress() ? util::MacAddress(static_cast<std::int64_t>(ethernet.getMacAddress()))
                                    : util::MacAddress(0xFFFFFFFFFFFF);
  }
  std::int64_t rxTime() const { return rxTime_; }

  int failures = 0;

 private:
  protocol::protos::core::RootMessage root_;
  protocol::ProtoDecoder decoder_;
  std::int64_t rxTime_ = 0;
};

struct TestInfo {
  std::string family;
  std::string name;
  TestNetwork network;
  TestHardware hardware;
  bool senderIdPresent = false;
  util::UniqueIdentifier senderId{0};
  std::int64_t rxTime = 0;
  // When set, the next copy into this record fails.
  bool failNextCopy = false;

  std::string_view getFamily() const { return family; }
  std::string_view getName() const { return name; }
  const TestNetwork& getNetworkInfo() const { return network; }
  const TestHardware& getHardwareInfo() const { return hardware; }
  bool hasSenderId() const { return senderIdPresent; }
  util::UniqueIdentifier getSenderId() const { return senderId; }

  void copyFrom(const TestInfo& other) {
    // The flag is read from the record being copied, before any field changes, so a refused copy
    // leaves this one as it was. The flag itself is neither copied nor reset.
    if (other.failNextCopy) throw std::runtime_error("copy refused");
    family = other.family;
    name = other.name;
    network = other.network;
    hardware = other.hardware;
    senderIdPresent = other.senderIdPresent;
    senderId = other.senderId;
    rxTime = other.rxTime;
  }
  // This overload does not look at failNextCopy, so only copies between records can be refused.
  void copyFrom(const TestView& view) {
    family = view.family();
    name = view.name();
    network.mac = view.mac();
    hardware.serial = view.serial();
    senderIdPresent = view.hasSenderId();
    senderId = view.getSenderId();
    rxTime = view.rxTime();
  }
  std::string toString() const { return fmt::format("TestInfo({} | {})", family, name); }
};

}  // namespace vaxo::core::ipc::testing
