#pragma once
// The messages `device send` sends: one root message per target, all built
// before the first one leaves, so that an input that does not fit the
// targets leaves every module untouched.
//
// Inputs with one entry per module (gains, safety parameters) reach the
// targets by position, entry i to target i, or all from their one entry;
// checkIndex picks the mapping or refuses the count. The motor-driver
// configuration and the mobile layout go unchanged into every message. The
// fill steps run in this order, each only for an input that is present:
//
//   OutgoingMessages out(targets.size());
//   fillMotorDriver(out.messages(), driver);    // driver.toProtocol(message)
//   fillSafetyParams(out.messages(), safety);   // count error, short lists
//   fillGains(out.messages(), gains);           // merged: gains win
//   fillMobileLayout(out.messages(), layout);
//   fillPersist(out.messages());
//   checkFrameSizes(out.messages(), targets);   // one datagram each
//
// Failures are ReturnCodeErrors with code Error (exit code 1), raised before
// anything is sent. The messages are plain values owned by OutgoingMessages;
// one thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/io/xml/gains/group_gain_reader.hpp"
#include "core/ipc/network/device_address.hpp"
#include "core/messages/model_enum.hpp"
#include "core/messages/nano/nano_command.hpp"
#include "protocol/protos/core/root_message.hpp"

namespace vaxo::gui::tools::cli::device {

using RootMessage = protocol::protos::core::RootMessage;

// Which entry of a multi-module input serves a target.
class EntryMapping {
 public:
  static EntryMapping single() { return EntryMapping(true); }
  static EntryMapping positional() { return EntryMapping(false); }

  std::size_t operator()(std::size_t target) const { return single_ ? 0 : target; }
  bool isSingle() const { return single_; }

 private:
  explicit EntryMapping(bool single) : single_(single) {}
  bool single_;
};

// count 1: the single mapping; count == targets: the positional one; else
// "<name> contains <count> devices. Expected <targets> or 1." ("Expected 1."
// for one target).
EntryMapping checkIndex(std::string_view name, std::int32_t count, std::int32_t targets);

// The safety-parameter document as the fill reads it: every group and every
// list may be absent. Positions in radians.
struct SafetyParameters {
  template <class T>
  using List = std::optional<std::vector<T>>;

  struct MotionStop {
    List<core::messages::MotionStopStrategy> strategy;
  };
  struct Position {
    List<double> minLimit;
    List<double> maxLimit;
    List<core::messages::PositionLimitStrategy> strategy;
  };
  struct Limits {
    List<double> minLimit;
    List<double> maxLimit;
  };

  std::optional<MotionStop> mStop;
  std::optional<Position> position;
  std::optional<Limits> velocity;
  std::optional<Limits> effort;

  // The longest present list, -1 when none is present.
  std::int32_t getNumDevices() const;
};

// The gains file: one command per module, each over a root message of its
// own; the reader shares them, the fill only reads them.
using Gains = std::vector<std::shared_ptr<core::messages::nano::NanoCommand>>;

class OutgoingMessages {
 public:
  // targets empty root messages.
  explicit OutgoingMessages(std::size_t targets) : messages_(targets) {}

  std::span<RootMessage> messages() { return messages_; }
  std::span<const RootMessage> messages() const { return messages_; }

 private:
  std::vector<RootMessage> messages_;  // message i belongs to target i
};

// The same configuration into every message, through its toProtocol.
template <class MotorDriver>
void fillMotorDriver(std::span<RootMessage> messages, const MotorDriver& driver) {
  for (RootMessage& message : messages) driver.toProtocol(message);
}

// Limits and strategies of entry mapping(i) into message i: positions as
// high-resolution positions, velocities and efforts as floats, NaN kept.
// Besides the count error: a present list whose length is not the
// document's device count (some target would have no entry), and an mstop
// group without its strategy list, are refused before any message changes.
void fillSafetyParams(std::span<RootMessage> messages, const SafetyParameters& safety);

// Merges the root message of entry mapping(i) into message i; the count
// error for a count that fits neither rule, an empty list included.
void fillGains(std::span<RootMessage> messages, const Gains& gains);
// The same from the file's reader: the count is checked first, and only
// the commands of the entries that some target takes are built, each once.
void fillGains(std::span<RootMessage> messages, const core::io::xml::gains::GroupGainReader& gains);

// The layout bytes, JSON as their type and version 1.0, into every message.
void fillMobileLayout(std::span<RootMessage> messages, std::span<const std::byte> layout);

void fillPersist(std::span<RootMessage> messages);

// The largest UDP datagram IPv4 carries; a frame beyond it cannot be sent at all.
inline constexpr std::size_t kMaxDatagramBytes = 65507;

// Refuses a message whose frame to its target, with the echo part the
// acknowledged exchange adds, would not fit into one datagram: "The message
// for <address> takes <n> bytes in its frame; one datagram holds at most
// 65507.". messages and targets pair up by position.
void checkFrameSizes(std::span<const RootMessage> messages,
                     std::span<const core::ipc::network::DeviceAddress> targets);

// The bytes of the frame that would carry message to a module at subAddress,
// with the echo part of the acknowledged exchange at its largest.
std::size_t frameSizeOf(const RootMessage& message, std::int32_t subAddress);

}  // namespace vaxo::gui::tools::cli::device
