/*
 * Appends the parts of a log to one byte vector in the order of the calls, each builder call
 * returning the same object for chaining, until writeTo saves the result. The order and presence
 * of parts are not checked, so a test can leave out the address map or put stray bytes anywhere.
 */
#pragma once
// Group logs written byte by byte, big-endian, as the format says, for the
// tests of this folder: address maps, start times, entries with feedback
// frames that answer a poll, user states and stray bytes.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "core/io/binary/vaxolog/log_format.hpp"
#include "core/ipc/network/device_address.hpp"
#include "protocol/protos/core/local_user_state.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "sub_header_frames.hpp"
#include "temp_directory.hpp"

namespace vaxo::testing {

class LogBytes {
 public:
  // Writes 8 bytes plus 8 per address, so a map of two modules takes 24. The count has 16 bits,
  // and toLong refuses IPv6 addresses.
  LogBytes& addressMap(std::initializer_list<core::ipc::network::DeviceAddress> addresses) {
    put32(core::io::binary::vaxolog::kAddressMapMagic).put16(0).put16(static_cast<std::uint16_t>(addresses.size()));
    for (const core::ipc::network::DeviceAddress& a : addresses) put64(a.toLong());
    return *this;
  }
  LogBytes& startTime(std::int64_t t) { return put32(core::io::binary::vaxolog::kStartTimeMagic).put64(static_cast<std::uint64_t>(t)); }
  // The header takes 24 bytes: magic 4, source 8, payload size 4, time 8. The size stands before
  // the time, unlike in the argument list.
  LogBytes& entry(std::int32_t magic, std::uint64_t source, std::int64_t time, const std::vector<std::byte>& payload) {
    put32(magic).put64(source).put32(static_cast<std::int32_t>(payload.size())).put64(static_cast<std::uint64_t>(time));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return *this;
  }
  LogBytes& feedback(const core::ipc::network::DeviceAddress& from, std::int64_t time, float voltage) {
    protocol::protos::core::RootMessage root;
    root.getMutableEcho().setSequenceNumber(1).setTxTime(2);
    root.getMutableFeedback().setVoltage(voltage);
    return entry(core::io::binary::vaxolog::kFeedbackMagic, from.toLong(), time, frameOf(root, 0));
  }
  // A NaN state2 is left out of the message instead of being stored, which gives a state that
  // lacks the field.
  LogBytes& userState(std::int64_t time, float state1, float state2) {
    protocol::protos::core::LocalUserState state;
    state.setState1(state1);
    if (!std::isnan(state2)) state.setState2(state2);
    return entry(core::io::binary::vaxolog::kUserStateMagic, 0, time, state.toByteArray());
  }
  LogBytes& raw(std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t v : values) bytes.push_back(std::byte{v});
    return *this;
  }
  std::filesystem::path writeTo(const std::filesystem::path& file) const {
    writeFile(file, bytes);
    return file;
  }

  // Public so that a test can cut the log short or take its entries without a header.
  std::vector<std::byte> bytes;

 private:
  LogBytes& put16(std::uint16_t v) { return putN(v, 2); }
  LogBytes& put32(std::int32_t v) { return putN(static_cast<std::uint32_t>(v), 4); }
  LogBytes& put64(std::uint64_t v) { return putN(v, 8); }
  // Appends the low n bytes of v, highest first: 0x1234 with n = 2 gives 0x12, then 0x34.
  LogBytes& putN(std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bytes.push_back(static_cast<std::byte>(v >> (8 * i)));
    return *this;
  }
};

}  // namespace vaxo::testing
