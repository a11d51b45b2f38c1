#include <cmath>
#include <exception>
#include <mutex>
#include <string>

#include "core/messages/nano/encoder_port_configs.hpp"
#include "gui/services/motordriver/calibration_table.hpp"
#include "gui/services/motordriver/cancellation.hpp"
#include "protocol/protos/motordriver/motor_driver_enums.hpp"
#include "protocol/protos/services/service_enums.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"

namespace vaxo::gui::services::motordriver {
namespace {

using protocol::protos::services::CalibrationActions;
using tools::config::util::RawPollingConnection;

// Runs on the connection's receive thread: the response listener, then the
// synchroniser. The first failure is kept for the sending thread, which
// raises it; later replies are dropped once one failed.
class ReplyRelay final : public core::ipc::EventSubscriber<core::messages::nano::NanoInfo> {
 public:
  ReplyRelay(CalibrationTable::TableSynchronizer& synchronizer, const CalibrationTable::MessageListener& listener)
      : synchronizer_(synchronizer), listener_(listener) {}

  void onEvent(core::messages::nano::NanoInfo& view, std::int64_t, bool) override {
    if (failed_.load(std::memory_order_acquire)) return;
    try {
      const CalibrationTable::RootMessage& reply = view.getRootMessage();
      if (listener_) listener_(reply);
      synchronizer_.accept(reply);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      failure_ = std::current_exception();
      failed_.store(true, std::memory_order_release);
    }
  }

  bool failed() const { return failed_.load(std::memory_order_acquire); }
  void rethrowFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  CalibrationTable::TableSynchronizer& synchronizer_;
  const CalibrationTable::MessageListener& listener_;
  std::atomic<bool> failed_{false};
  std::mutex mutex_;  // guards failure_
  std::exception_ptr failure_;
};

std::string sectorList(const std::vector<std::int32_t>& sectors) {
  std::string text;
  for (const std::int32_t s : sectors) {
    if (!text.empty()) text += ", ";
    text += std::to_string(s + 1);
  }
  return text;
}

}  // namespace

CalibrationTable::TableSynchronizer::TableSynchronizer(CalibrationTable& table)
    : table_(table),
      numSectors_(table.getNumSectors()),
      acknowledged_(std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(numSectors_))) {}

bool CalibrationTable::TableSynchronizer::hasNext() const {
  return acknowledgedCount_.load(std::memory_order_acquire) < numSectors_;
}

std::vector<std::int32_t> CalibrationTable::TableSynchronizer::getMissingSectors() const {
  std::vector<std::int32_t> missing;
  for (std::int32_t s = 0; s < numSectors_; ++s) {
    if (!isAcknowledged(s)) missing.push_back(s);
  }
  return missing;
}

CalibrationTable::RootMessage& CalibrationTable::TableSynchronizer::next() {
  std::int32_t sector = lastSector_;
  bool found = false;
  for (std::int32_t s = lastSector_ + 1; s < numSectors_ && !found; ++s) {
    if (!isAcknowledged(s)) sector = s, found = true;
  }
  for (std::int32_t s = 0; s <= lastSector_ && s < numSectors_ && !found; ++s) {
    if (!isAcknowledged(s)) sector = s, found = true;
  }
  outgoing_.clearQuick();
  outgoing_.getMutableEcho().setSequenceNumber(static_cast<std::uint64_t>(sector));
  fillOutgoing(sector, outgoing_);
  lastSector_ = sector;
  return outgoing_;
}

void CalibrationTable::TableSynchronizer::forEachRemaining(const std::function<void(RootMessage&)>& action) {
  while (hasNext()) action(next());
}

bool CalibrationTable::TableSynchronizer::answers(std::int32_t, const RootMessage&) const { return true; }

void CalibrationTable::TableSynchronizer::accept(const RootMessage& reply) {
  // Only a reply that carries the echo of one of our requests acknowledges
  // anything; a module's unrelated answer must not tick a sector off.
  if (!reply.hasEcho() || !reply.getEcho().hasSequenceNumber()) return;
  const std::uint64_t number = reply.getEcho().getSequenceNumber();
  if (number >= static_cast<std::uint64_t>(numSectors_)) return;
  const auto sector = static_cast<std::int32_t>(number);
  if (!answers(sector, reply)) return;
  if (!acknowledged_[static_cast<std::size_t>(sector)].exchange(true, std::memory_order_acq_rel)) {
    acknowledgedCount_.fetch_add(1, std::memory_order_acq_rel);
  }
  if (reply.getNumErrors() >= 1) throw vaxo::util::IllegalStateError("Encountered error: " + reply.toString());
  handleSectorResponse(reply);
}

void CalibrationTable::TableReader::fillOutgoing(std::int32_t sector, RootMessage& message) {
  writeRequestHeader(CalibrationActions::Action::READ_SECTOR, getTable().encoderPort, message);
  message.getMutableRemoteServices().getMutableCalibrate().setCalibrationSector(static_cast<std::uint32_t>(sector + 1));
}

bool CalibrationTable::TableReader::answers(std::int32_t sector, const RootMessage& reply) const {
  // A read reply must carry the sector its echo names. One without any
  // sector, or with one that no table of this size has, is the module's
  // error and fails below; one with another sector of the table belongs to
  // no request of ours.
  const auto& calibrate = reply.getRemoteServices().getCalibrate();
  if (!calibrate.hasCalibrationSector()) return true;
  const std::int64_t named = static_cast<std::int64_t>(calibrate.getCalibrationSector()) - 1;
  return named < 0 || named >= getNumSectors() || named == sector;
}

void CalibrationTable::TableReader::handleSectorResponse(const RootMessage& reply) {
  getTable().readSectorFromProto(reply);
}

void CalibrationTable::TableWriter::fillOutgoing(std::int32_t sector, RootMessage& message) {
  if (sector < 0 || sector >= getNumSectors()) {
    throw vaxo::util::IllegalStateError("Sector out of range: " + std::to_string(sector));
  }
  writeRequestHeader(CalibrationActions::Action::WRITE_SECTOR, getTable().encoderPort, message);
  auto& c = message.getMutableRemoteServices().getMutableCalibrate();
  c.setCalibrationSector(static_cast<std::uint32_t>(sector + 1));
  const float* e = getTable().getOffsets().data() + sector * kSectorSize;
  c.setCalibrationData1(e[0]).setCalibrationData2(e[1]).setCalibrationData3(e[2]).setCalibrationData4(e[3]);
  c.setCalibrationData5(e[4]).setCalibrationData6(e[5]).setCalibrationData7(e[6]).setCalibrationData8(e[7]);
}

void CalibrationTable::syncTable(const DeviceAddress& address, TableSynchronizer& synchronizer,
                                 const MessageListener& requestListener, const MessageListener& responseListener,
                                 const SyncOptions& options) {
  using Clock = std::chrono::steady_clock;
  RawPollingConnection connection(address, options.connection);
  ReplyRelay relay(synchronizer, responseListener);
  connection.setViewListener(relay);
  try {
    connection.start();
    std::int32_t progress = synchronizer.getAcknowledgedCount();
    Clock::time_point progressAt = Clock::now();
    // The part of the current stall already announced.
    std::chrono::milliseconds announced{0};
    while (synchronizer.hasNext() && !relay.failed()) {
      if (options.stop.stop_requested()) throw InterruptedError();
      const std::int32_t acknowledged = synchronizer.getAcknowledgedCount();
      if (acknowledged != progress) {
        progress = acknowledged;
        progressAt = Clock::now();
        announced = std::chrono::milliseconds(0);
      } else {
        const auto stalled = Clock::now() - progressAt;
        if (stalled >= options.stallTimeout) {
          throw vaxo::util::IoError("No new sector from " + address.toString() + " in " +
                                    std::to_string(options.stallTimeout.count()) + " ms; missing sectors: " +
                                    sectorList(synchronizer.getMissingSectors()));
        }
        // A slow module is told apart from a dead one by the user, who
        // sees how long it has been silent and how long it may still be.
        if (options.stallNotice.count() > 0 && stalled >= announced + options.stallNotice) {
          announced += options.stallNotice;
          vaxo::util::report::err("No new sector from " + address.toString() + " for " +
                                  std::to_string(announced.count()) + " ms; waiting up to " +
                                  std::to_string(options.stallTimeout.count()) + " ms\n");
        }
      }
      RootMessage& request = synchronizer.next();
      if (requestListener) requestListener(request);
      connection.send(address, request);
      pause(options.stop, options.requestPause);
    }
  } catch (...) {
    try {
      connection.shutdown();
    } catch (const std::exception&) {
      // The transfer's own failure is the one to report.
    }
    throw;
  }
  // The receive thread has handled every reply in hand once this returns.
  connection.shutdown();
  relay.rethrowFailure();
}

void CalibrationTable::writeToDevice(const DeviceAddress& address, const MessageListener& requestListener,
                                     const MessageListener& responseListener, const SyncOptions& options) {
  if (calibrationType == EncoderCalibrationType::Offset) {
    RootMessage message;
    auto& config = core::messages::nano::getMutableProtocolConfig(encoderPort, message);
    config.setCalibrationType(protocol::protos::motordriver::EncoderCalibrationTypes::EncoderCalibrationType::OFFSET);
    config.setOffset(0.0f);
    sendAcknowledged(address, message, "the encoder offset configuration", options.exchange);
    return;
  }
  const std::size_t sent = static_cast<std::size_t>(getNumSectors() * kSectorSize);
  for (std::size_t i = 0; i < sent; ++i) {
    if (!std::isfinite(offsets_[i])) {
      throw vaxo::util::IllegalArgumentError("Table entry " + std::to_string(i) + " is not finite; nothing was sent");
    }
  }
  TableWriter writer(*this);
  syncTable(address, writer, requestListener, responseListener, options);
}

}  // namespace vaxo::gui::services::motordriver
