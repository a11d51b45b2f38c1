#pragma once
// One encoder offset table of a motor driver: numBuckets float entries for
// one encoder input, with the kind of calibration it stands for. A module
// keeps its tables itself; they travel one sector of 8 entries per message
// in the calibrate part of the remote services, sectors numbered from 1 on
// the wire and matched to their requests by the echo's sequence number.
//
// The table owns its entries. While a TableReader fills it, its entries are
// written on the connection's receive thread and read by the caller only
// after syncTable has returned (the connection's shutdown joins that thread).
// Otherwise one thread at a time.
//
// A transfer ends: it fails when no new sector was acknowledged for the
// stall time, naming the sectors still missing, when a reply reports errors,
// when the stop token is requested, and when a read reply names no sector
// or one outside the table ("Sector out of range: <index>"). Replies that
// name no request (no echo, an echo outside the table, a read whose sector
// is another one of the table than its echo plus one) are ignored. While no
// new sector comes, every further notice interval says so on standard
// error. A table is written only when all its entries are finite.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "core/ipc/network/device_address.hpp"
#include "core/messages/motor_driver_enums.hpp"
#include "gui/services/motordriver/calibration_samples.hpp"
#include "gui/services/motordriver/acknowledged_exchange.hpp"
#include "gui/tools/config/util/raw_polling_connection.hpp"
#include "protocol/protos/core/root_message.hpp"

namespace vaxo::gui::services::motordriver {

// How a transfer runs; the defaults are the command's.
struct TableSyncOptions {
  std::stop_token stop{};
  // A transfer fails when no new sector was acknowledged for this long;
  // each further notice interval of such a wait is announced.
  std::chrono::milliseconds stallTimeout{30000};
  std::chrono::milliseconds stallNotice{5000};
  std::chrono::microseconds requestPause{1000};
  tools::config::util::RawPollingConnection::Options connection{};
  // The acknowledged configuration of an Offset table.
  ExchangeOptions exchange{};
};

class CalibrationTable {
 public:
  using EncoderPort = core::messages::MotorDriverEnums::EncoderPort;
  using EncoderCalibrationType = core::messages::MotorDriverEnums::EncoderCalibrationType;
  using RootMessage = protocol::protos::core::RootMessage;
  using DeviceAddress = core::ipc::network::DeviceAddress;
  // Sees a request just before it is sent, or a reply just before it is handled.
  using MessageListener = std::function<void(const RootMessage&)>;

  static constexpr std::int32_t kSectorSize = 8;

  using SyncOptions = TableSyncOptions;

  class TableSynchronizer;
  class TableReader;
  class TableWriter;

  // numBuckets NaN entries.
  CalibrationTable(EncoderPort encoderPort, EncoderCalibrationType calibrationType, std::int32_t numBuckets);
  CalibrationTable(EncoderPort encoderPort, EncoderCalibrationType calibrationType, std::vector<float> offsets,
                   std::int32_t emptyBucketCount);

  EncoderPort encoderPort;
  EncoderCalibrationType calibrationType;

  const std::vector<float>& getOffsets() const { return offsets_; }
  std::vector<float>& getMutableOffsets() { return offsets_; }
  std::int32_t getNumBuckets() const { return static_cast<std::int32_t>(offsets_.size()); }
  std::int32_t getNumSectors() const { return getNumBuckets() / kSectorSize; }
  std::int32_t getEmptyBucketCount() const { return emptyBucketCount_; }

  // The calibration_target of a port; IllegalArgumentError "Motor encoder
  // must be one of: [a1,a2,b1,b2,halls]" for a port without one.
  static std::int32_t targetOf(EncoderPort port);
  // The header of every table request: the calibrate part with the action,
  // NONLINEAR and the port's target.
  static void writeRequestHeader(const wirelet::ProtoEnum& action, EncoderPort port, RootMessage& message);
  // A clear request for the port's table, and the port's encoder
  // configuration set to the calibration type with offset 0. A type without
  // a protocol value (Unknown) is refused with IllegalArgumentError, before
  // the message changes.
  static RootMessage& addClearRequest(EncoderPort port, EncoderCalibrationType type, RootMessage& message);

  // The table of one sweep from the pairs first to first + count - 1 of
  // (output position, motor position): each pair's difference goes to the
  // two buckets around its angle, weighted linearly; a bucket without
  // weight is 0.0 and counts as empty. An angle that rounds up to a whole
  // revolution lands in bucket 0. The range is clipped to the pairs held.
  static CalibrationTable computeFromSamples(EncoderCalibrationType calibrationType, const CalibrationSamples& samples,
                                             std::int32_t first, std::int32_t count);
  // Whether computeFromSamples found no sample for the bucket.
  bool isEmptyBucket(std::int32_t bucket) const {
    return static_cast<std::size_t>(bucket) < emptyBuckets_.size() && emptyBuckets_[static_cast<std::size_t>(bucket)];
  }

  // Kahan mean of the finite entries; 0.0 when none is finite.
  double getMean() const;
  // Stores the 8 entries of the reply's sector and returns its 0-based index.
  std::int32_t readSectorFromProto(const RootMessage& reply);
  std::int32_t checkedSectorIndex(const RootMessage& reply) const;

  // Writes the table: an Offset table as one acknowledged configuration, any
  // other sector by sector. Fails before sending anything when an entry is
  // not finite; an Offset configuration that no attempt acknowledged fails.
  void writeToDevice(const DeviceAddress& address, const MessageListener& requestListener,
                     const MessageListener& responseListener, const SyncOptions& options = {});

  // Runs one transfer with the synchroniser until every sector is
  // acknowledged (or a failure, see above); the connection is shut down on
  // every path.
  static void syncTable(const DeviceAddress& address, TableSynchronizer& synchronizer,
                        const MessageListener& requestListener, const MessageListener& responseListener,
                        const SyncOptions& options = {});

 private:
  std::vector<float> offsets_;      // the entries, one per bucket
  std::int32_t emptyBucketCount_;  // the creator's count of buckets without samples
  std::vector<bool> emptyBuckets_;  // per bucket, when computed from samples
};

// The engine of one transfer: a cursor over the requests of the sectors
// still unacknowledged, in circular order after the last one requested, and
// the consumer of the replies. next() runs on the sending thread, accept()
// on the receiving one; they share only the atomic acknowledgement flags.
class CalibrationTable::TableSynchronizer {
 public:
  explicit TableSynchronizer(CalibrationTable& table);
  virtual ~TableSynchronizer() = default;
  TableSynchronizer(const TableSynchronizer&) = delete;
  TableSynchronizer& operator=(const TableSynchronizer&) = delete;

  // Handles one reply; throws what the reply reports (see the table's note).
  void accept(const RootMessage& reply);
  void forEachRemaining(const std::function<void(RootMessage&)>& action);
  bool hasNext() const;
  // The request for the next sector: the synchroniser's own message,
  // refilled by the next call.
  RootMessage& next();

  std::int32_t getNumSectors() const { return numSectors_; }
  bool isAcknowledged(std::int32_t sector) const { return acknowledged_[static_cast<std::size_t>(sector)].load(); }
  std::int32_t getAcknowledgedCount() const { return acknowledgedCount_.load(); }
  std::vector<std::int32_t> getMissingSectors() const;
  CalibrationTable& getTable() { return table_; }

 protected:
  virtual void fillOutgoing(std::int32_t sector, RootMessage& message) = 0;
  // Whether a reply that carries the echo of `sector` answers that request.
  virtual bool answers(std::int32_t sector, const RootMessage& reply) const;
  virtual void handleSectorResponse(const RootMessage& reply) = 0;

 private:
  RootMessage outgoing_;  // the request, reused for every sector
  CalibrationTable& table_;
  std::int32_t numSectors_;
  std::unique_ptr<std::atomic<bool>[]> acknowledged_;  // one per sector; set by the receiving thread
  std::atomic<std::int32_t> acknowledgedCount_{0};
  std::int32_t lastSector_ = 0;  // sending thread only
};

class CalibrationTable::TableReader final : public TableSynchronizer {
 public:
  using TableSynchronizer::TableSynchronizer;

 protected:
  void fillOutgoing(std::int32_t sector, RootMessage& message) override;
  bool answers(std::int32_t sector, const RootMessage& reply) const override;
  void handleSectorResponse(const RootMessage& reply) override;
};

class CalibrationTable::TableWriter final : public TableSynchronizer {
 public:
  using TableSynchronizer::TableSynchronizer;

 protected:
  void fillOutgoing(std::int32_t sector, RootMessage& message) override;
  void handleSectorResponse(const RootMessage&) override {}
};

}  // namespace vaxo::gui::services::motordriver
