#include "gui/tools/cli/device/outgoing_messages.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "core/messages/nano/nano_conversions.hpp"
#include "gui/tools/config/util/return_code_error.hpp"

namespace vaxo::gui::tools::cli::device {
namespace {

using config::util::ReturnCodeError;
using core::messages::nano::NanoConversions;
using protocol::protos::settings::Actuator;

constexpr std::int32_t kLayoutJson = 1;  // LayoutSerializationType JSON

// A count as the signed 32-bit number the count check compares; a count
// beyond it cannot match any target count.
std::int32_t countOf(std::size_t size) {
  return size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(size);
}

template <class T>
void countList(const SafetyParameters::List<T>& list, std::int32_t& longest) {
  if (list) longest = std::max(longest, countOf(list->size()));
}

// A list that some target would read past its end is refused as a whole,
// before any message is written.
template <class T>
void requireEntries(const SafetyParameters::List<T>& list, const char* name, std::int32_t devices) {
  if (!list || countOf(list->size()) == devices) return;
  throw ReturnCodeError::error("Safety parameters list %s holds %d values, but the file describes %d devices.", name,
                               countOf(list->size()), devices);
}

void checkSafetyLists(const SafetyParameters& safety, std::int32_t devices) {
  if (safety.position) {
    requireEntries(safety.position->minLimit, "position/min_limit", devices);
    requireEntries(safety.position->maxLimit, "position/max_limit", devices);
    requireEntries(safety.position->strategy, "position/limit_strategy", devices);
  }
  if (safety.velocity) {
    requireEntries(safety.velocity->minLimit, "velocity/min_limit", devices);
    requireEntries(safety.velocity->maxLimit, "velocity/max_limit", devices);
  }
  if (safety.effort) {
    requireEntries(safety.effort->minLimit, "effort/min_limit", devices);
    requireEntries(safety.effort->maxLimit, "effort/max_limit", devices);
  }
  if (safety.mStop) {
    if (!safety.mStop->strategy) throw ReturnCodeError::error("Safety parameters group mstop has no strategy list.");
    requireEntries(safety.mStop->strategy, "mstop/strategy", devices);
  }
}

Actuator& actuatorOf(RootMessage& message) { return message.getMutableSettings().getMutableActuator(); }

void fillPosition(RootMessage& message, const SafetyParameters::Position& position, std::size_t j) {
  if (position.minLimit) {
    NanoConversions::convertDoubleToHighResPosition(actuatorOf(message).getMutableMinPosition(), (*position.minLimit)[j]);
  }
  if (position.maxLimit) {
    NanoConversions::convertDoubleToHighResPosition(actuatorOf(message).getMutableMaxPosition(), (*position.maxLimit)[j]);
  }
  if (position.strategy) {
    // The file's label for no value writes neither field.
    if (const auto number = core::messages::enums::toProtocol((*position.strategy)[j])) {
      actuatorOf(message).setMinPositionLimitStrategy(*number).setMaxPositionLimitStrategy(*number);
    }
  }
}

void fillVelocity(RootMessage& message, const SafetyParameters::Limits& limits, std::size_t j) {
  if (limits.minLimit) actuatorOf(message).setMinVelocity(NanoConversions::toFloat((*limits.minLimit)[j]));
  if (limits.maxLimit) actuatorOf(message).setMaxVelocity(NanoConversions::toFloat((*limits.maxLimit)[j]));
}

void fillEffort(RootMessage& message, const SafetyParameters::Limits& limits, std::size_t j) {
  if (limits.minLimit) actuatorOf(message).setMinEffort(NanoConversions::toFloat((*limits.minLimit)[j]));
  if (limits.maxLimit) actuatorOf(message).setMaxEffort(NanoConversions::toFloat((*limits.maxLimit)[j]));
}

std::size_t varintSize(std::uint64_t value) {
  std::size_t size = 1;
  while (value >= 0x80U) {
    value >>= 7U;
    ++size;
  }
  return size;
}

}  // namespace

EntryMapping checkIndex(std::string_view name, std::int32_t count, std::int32_t targets) {
  if (count == 1) return EntryMapping::single();
  if (count == targets) return EntryMapping::positional();
  std::string text(name);
  text.append(" contains ").append(std::to_string(count)).append(" devices. Expected ").append(std::to_string(targets));
  text.append(targets == 1 ? "." : " or 1.");
  // The text goes out as it is: a name never acts as a format.
  throw ReturnCodeError::error(std::string_view(text));
}

std::int32_t SafetyParameters::getNumDevices() const {
  std::int32_t longest = -1;
  if (position) {
    countList(position->minLimit, longest);
    countList(position->maxLimit, longest);
    countList(position->strategy, longest);
  }
  if (velocity) {
    countList(velocity->minLimit, longest);
    countList(velocity->maxLimit, longest);
  }
  if (effort) {
    countList(effort->minLimit, longest);
    countList(effort->maxLimit, longest);
  }
  if (mStop) countList(mStop->strategy, longest);
  return longest;
}

void fillSafetyParams(std::span<RootMessage> messages, const SafetyParameters& safety) {
  const std::int32_t devices = safety.getNumDevices();
  const EntryMapping mapping = checkIndex("Safety parameters", devices, countOf(messages.size()));
  checkSafetyLists(safety, devices);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::size_t j = mapping(i);
    RootMessage& message = messages[i];
    if (safety.position) fillPosition(message, *safety.position, j);
    if (safety.velocity) fillVelocity(message, *safety.velocity, j);
    if (safety.effort) fillEffort(message, *safety.effort, j);
    if (safety.mStop) {
      core::messages::nano::NanoCommand command(message);
      command.getGains().setMotionStopStrategy((*safety.mStop->strategy)[j]);
    }
  }
}

void fillGains(std::span<RootMessage> messages, const Gains& gains) {
  const EntryMapping mapping = checkIndex("Gains", countOf(gains.size()), countOf(messages.size()));
  for (std::size_t i = 0; i < messages.size(); ++i) messages[i].mergeFrom(gains[mapping(i)]->getRootMessage());
}

void fillGains(std::span<RootMessage> messages, const core::io::xml::gains::GroupGainReader& gains) {
  const EntryMapping mapping = checkIndex("Gains", countOf(gains.size()), countOf(messages.size()));
  std::shared_ptr<core::messages::nano::NanoCommand> command;
  std::size_t built = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::size_t j = mapping(i);
    if (command == nullptr || built != j) {
      command = gains.getCommand(j);
      built = j;
    }
    messages[i].mergeFrom(command->getRootMessage());
  }
}

void fillMobileLayout(std::span<RootMessage> messages, std::span<const std::byte> layout) {
  for (RootMessage& message : messages) {
    message.getMutableSettings()
        .getMutableMobile()
        .setLayout(layout)
        .setLayoutSerializationType(kLayoutJson)
        .setLayoutVersionMajor(1)
        .setLayoutVersionMinor(0);
  }
}

void fillPersist(std::span<RootMessage> messages) {
  for (RootMessage& message : messages) message.getMutableSettings().setPersistAll(true);
}

std::size_t frameSizeOf(const RootMessage& message, std::int32_t subAddress) {
  std::size_t size = static_cast<std::size_t>(message.computeSerializedSize());
  if (!message.hasEcho()) {
    // The echo part the exchange adds, with its send time at its longest.
    RootMessage withEcho;
    withEcho.getMutableEcho().setTxTime(std::numeric_limits<std::uint64_t>::max()).setSequenceNumber(0);
    size += static_cast<std::size_t>(withEcho.computeSerializedSize());
  }
  const std::size_t header =
      subAddress == 0 ? 0 : 1 + varintSize(static_cast<std::uint64_t>(static_cast<std::uint32_t>(subAddress)));
  return 2 + header + size;
}

void checkFrameSizes(std::span<const RootMessage> messages,
                     std::span<const core::ipc::network::DeviceAddress> targets) {
  const std::size_t count = std::min(messages.size(), targets.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (messages[i].getPresenceBits() == 0) continue;  // nothing goes out for it
    const std::size_t size = frameSizeOf(messages[i], targets[i].getSubAddress());
    if (size <= kMaxDatagramBytes) continue;
    throw ReturnCodeError::error("The message for %s takes %d bytes in its frame; one datagram holds at most %d.",
                                 targets[i].toString(), static_cast<long long>(size),
                                 static_cast<long long>(kMaxDatagramBytes));
  }
}

}  // namespace vaxo::gui::tools::cli::device
