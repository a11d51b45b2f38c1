#include "gui/tools/config/util/raw_polling_connection.hpp"

#include <exception>
#include <stdexcept>
#include <string>

#include "core/ipc/events/standard_channels.hpp"
#include "core/ipc/network/transport/cli_comms.hpp"
#include "core/ipc/timestamp.hpp"
#include "core/messages/nano/nano_motor_driver.hpp"
#include "core/scheduling/periodic_tasks.hpp"
#include "protocol/proto_encoder.hpp"
#include "protocol/sub_header.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/throwables.hpp"

namespace vaxo::gui::tools::config::util {
namespace {

using core::ipc::events::BytesEvent;
using core::ipc::network::CliComms;

// Length prefix plus the largest sub-address header.
constexpr std::int64_t kFrameOverhead = 2 + 3;

// Each publishing thread encodes with its own encoder, so sends take no lock.
protocol::ProtoEncoder& threadEncoder() {
  thread_local protocol::ProtoEncoder encoder;
  return encoder;
}

void checkFits(const protocol::protos::core::RootMessage& message) {
  if (message.getSerializedSize() + kFrameOverhead > static_cast<std::int64_t>(BytesEvent::kDatagramCapacity)) {
    throw vaxo::util::IllegalArgumentError("Message does not fit into buffer");
  }
}

template <class Exchange>
auto wrapIoFailure(Exchange exchange) {
  try {
    return exchange();
  } catch (const vaxo::util::IoError& error) {
    std::throw_with_nested(std::runtime_error(error.what()));
  }
}

}  // namespace

RawPollingConnection::RawPollingConnection(const DeviceAddress& device) : RawPollingConnection(device, Options()) {}

RawPollingConnection::RawPollingConnection(const DeviceAddress& device, const Options& options)
    : device_(device) {
  request_.setRequestFeedback(true);
  connection_ = std::make_unique<Connection>(std::make_unique<core::ipc::network::ReconnectingUdpUnboundNio>(options.socket));
  pollTask_ = core::scheduling::PeriodicTasks::getDefaultMechanism().newWithPriority([this] { poll(); }, kPollPriority);
  channels_ = core::ipc::Channels::newAggregator("ContinuousPollingConnection");
  outputChannel_ = &core::ipc::events::StandardChannels::newOutputBytes(*channels_);
  inputChannel_ = &core::ipc::events::StandardChannels::newInfoInputBytes(*channels_);
  outputChannel_->addSubscriber(*connection_);
  connection_->publishOn(*inputChannel_);
  inputChannel_->addSubscriber(dispatcher_);
}

RawPollingConnection::~RawPollingConnection() {
  pollTask_->dispose();
  if (started_) {
    try {
      channels_->shutdownAll();
    } catch (const std::exception&) {
      // The group's destructor halts what is left.
    }
  }
}

RawPollingConnection& RawPollingConnection::start() {
  if (started_) throw vaxo::util::IllegalStateError("Connection was already started");
  channels_->startAll();
  started_ = true;
  return *this;
}

void RawPollingConnection::shutdown() {
  pollTask_->dispose();
  if (!started_) return;
  channels_->shutdownAll();
  started_ = false;
}

void RawPollingConnection::poll() {
  request_.getMutableEcho()
      .setSequenceNumber(static_cast<std::uint64_t>(nextSequenceNumber_++))
      .setTxTime(static_cast<std::uint64_t>(core::ipc::Timestamp::now()));
  send(device_, request_);
}

void RawPollingConnection::send(const DeviceAddress& address, const RootMessage& message) {
  protocol::SubHeaderUtil::checkedSubAddress(address.getSubAddress());
  checkFits(message);
  publish(outputChannel_->next(), address, message);
}

void RawPollingConnection::publish(std::int64_t sequence, const DeviceAddress& address, const RootMessage& message) {
  core::ipc::events::OutputBytesEvent& event = outputChannel_->get(sequence);
  try {
    const std::int32_t subAddress = protocol::SubHeaderUtil::checkedSubAddress(address.getSubAddress());
    event.setDestination(address.getSocketAddress());
    const std::span<std::byte> bytes = event.getBytes();
    const std::int32_t written =
        threadEncoder().writeDelimitedTo(bytes, static_cast<std::int32_t>(bytes.size()), subAddress, message);
    event.setBytesSize(written);
    event.setTimestamp(core::ipc::Timestamp::now());
  } catch (...) {
    // A claimed slot is always published, or every later frame would wait
    // behind it; without destination the socket skips it.
    event.clearDestination();
    event.setBytesSize(0);
    outputChannel_->publish(sequence);
    throw;
  }
  outputChannel_->publish(sequence);
}

void RawPollingConnection::Dispatcher::onEvent(core::ipc::events::InputBytesEvent& event, std::int64_t sequence,
                                               bool endOfBatch) {
  NanoInfo& view = owner_.view_;
  try {
    if (view.parseFrom(event.getRxTimestamp(), event.getContent())) {
      owner_.viewListener_->onEvent(view, sequence, endOfBatch);
    }
  } catch (const std::exception& error) {
    vaxo::util::console::writeErr(vaxo::util::throwables::getLocalizedMessageHierarchy(error));
  }
  view.clear();
}

void RawPollingConnection::DefaultViewListener::onEvent(NanoInfo& view, std::int64_t sequence, bool endOfBatch) {
  owner_.messageListener_->onEvent(view.getRootMessage(), sequence, endOfBatch);
}

std::unique_ptr<RawPollingConnection::RootMessage> RawPollingConnection::sendGuaranteed(const DeviceAddress& address,
                                                                                        RootMessage& message) {
  std::unique_ptr<RootMessage> reply = wrapIoFailure([&] { return CliComms::sendMessageGuaranteedUdp(address, message); });
  if (!reply) return nullptr;
  if (const auto error = core::messages::nano::NanoMotorDriver::tryGetConfigError(reply.get())) {
    throw vaxo::util::IllegalStateError(*error);
  }
  return reply;
}

std::unique_ptr<RawPollingConnection::NanoInfo> RawPollingConnection::requestInfo(const DeviceAddress& address) {
  std::unique_ptr<RootMessage> reply = wrapIoFailure([&] { return CliComms::requestInfoGuaranteed(address); });
  if (!reply) throw vaxo::util::IoError("No response from " + address.toString());
  auto info = std::make_unique<NanoInfo>();
  info->getRootMessage().copyFrom(*reply);
  return info;
}

}  // namespace vaxo::gui::tools::config::util
