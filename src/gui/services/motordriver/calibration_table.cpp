/*
 * Turns the position pairs of a sweep into a table of 256 angle offsets and moves table entries
 * and requests in and out of calibrate messages. A table sized by bucket count starts as NaN and
 * is filled eight entries at a time from replies, so an entry that has not arrived stays
 * recognisable and is left out of the mean. A table computed from samples is complete at once and
 * remembers which buckets had no sample. Sector numbers are checked before an entry is written, so
 * a refused reply leaves the table as it was.
 */
#include "gui/services/motordriver/calibration_table.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/messages/model_enum.hpp"
#include "core/messages/nano/encoder_port_configs.hpp"
#include "protocol/protos/services/service_enums.hpp"
#include "util/errors.hpp"

namespace vaxo::gui::services::motordriver {
namespace {

namespace enums = core::messages::enums;
using protocol::protos::services::CalibrationTypes;

constexpr const char* kNoTarget = "Motor encoder must be one of: [a1,a2,b1,b2,halls]";

}  // namespace

CalibrationTable::CalibrationTable(EncoderPort port, EncoderCalibrationType type, std::int32_t numBuckets)
    : encoderPort(port),
      calibrationType(type),
      offsets_(static_cast<std::size_t>(std::max(numBuckets, 0)), std::numeric_limits<float>::quiet_NaN()),
      emptyBucketCount_(0) {}

// Takes the entries as they are. The per-bucket marks stay empty, so isEmptyBucket answers false
// for every bucket here, whatever count is passed.
CalibrationTable::CalibrationTable(EncoderPort port, EncoderCalibrationType type, std::vector<float> offsets,
                                   std::int32_t emptyBucketCount)
    : encoderPort(port), calibrationType(type), offsets_(std::move(offsets)), emptyBucketCount_(emptyBucketCount) {}

std::int32_t CalibrationTable::targetOf(EncoderPort port) {
  const std::int32_t target = enums::EnumTable<EncoderPort>::kTargetNumbers[enums::ordinal(port)];
  // The table lookup gives kNoNumber for a port that has no target on the wire; throwing here
  // keeps that marker out of a request.
  if (target == enums::kNoNumber) throw vaxo::util::IllegalArgumentError(kNoTarget);
  return target;
}

void CalibrationTable::writeRequestHeader(const wirelet::ProtoEnum& action, EncoderPort port, RootMessage& message) {
  auto& calibrate = message.getMutableRemoteServices().getMutableCalibrate();
  calibrate.setCalibrationAction(action);
  calibrate.setCalibrationType(CalibrationTypes::CalibrationType::NONLINEAR);
  calibrate.setCalibrationTarget(targetOf(port));
}

CalibrationTable::RootMessage& CalibrationTable::addClearRequest(EncoderPort port, EncoderCalibrationType type,
                                                                 RootMessage& message) {
  // Unknown has no protocol value: a clear request without a type would
  // leave the module's encoder in whatever state the clear implies.
  const std::optional<std::int32_t> protocolType = enums::toProtocol(type);
  if (!protocolType) {
    throw vaxo::util::IllegalArgumentError("Encoder calibration type must be one of: [Disabled,Offset,OffsetTable256]");
  }
  writeRequestHeader(protocol::protos::services::CalibrationActions::Action::CLEAR, port, message);
  auto& config = core::messages::nano::getMutableProtocolConfig(port, message);
  config.setCalibrationType(*protocolType);
  config.setOffset(0.0f);
  return message;
}

CalibrationTable CalibrationTable::computeFromSamples(EncoderCalibrationType calibrationType,
                                                      const CalibrationSamples& samples, std::int32_t first,
                                                      std::int32_t count) {
  constexpr double kTwoPi = 6.283185307179586;
  constexpr std::int32_t kBuckets = 256;
  double sum[kBuckets] = {};
  double weight[kBuckets] = {};
  // The sum is formed in 64 bits, so a large first plus count cannot overflow before it is cut to
  // the pairs held.
  const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(first) + std::max(count, 0),
                                                  samples.getNumSamples());
  for (std::int64_t j = std::max(first, 0); j < end; ++j) {
    const double a = samples.getInput(static_cast<std::int32_t>(j));
    const double m = samples.getOutput(static_cast<std::int32_t>(j));
    // fmod keeps the sign of the angle, so a negative remainder is moved up by one turn: -0.5
    // becomes about 5.783.
    double r = std::fmod(a, kTwoPi);
    if (r < 0) r += kTwoPi;
    double x = (r / kTwoPi) * kBuckets;
    if (!(x < kBuckets)) x = 0.0;  // a hair below 0 rounds up to a whole turn
    const double lo = std::floor(x);
    const double f = x - lo;
    const auto low = static_cast<std::size_t>(lo);
    // The upper neighbour wraps around the turn. An angle at x = 255.5 gives half its weight to
    // bucket 255 and half to bucket 0; x = 2.25 gives 0.75 to bucket 2 and 0.25 to bucket 3. For a
    // whole x both indices are the same and the second share is zero.
    const auto high = static_cast<std::size_t>(std::ceil(x)) % kBuckets;
    const double d = a - m;
    sum[low] += (1 - f) * d;
    weight[low] += 1 - f;
    sum[high] += f * d;
    weight[high] += f;
  }
  std::vector<float> values(kBuckets);
  std::vector<bool> empty(kBuckets);
  std::int32_t emptyCount = 0;
  for (std::size_t b = 0; b < kBuckets; ++b) {
    // Dividing by the collected weight gives a weighted mean, so buckets that were passed more
    // slowly and hold more samples are not inflated.
    if (weight[b] > 0) {
      values[b] = static_cast<float>(sum[b] / weight[b]);
    } else {
      values[b] = 0.0f;
      empty[b] = true;
      ++emptyCount;
    }
  }
  // The samples do not tell which encoder they came from, so the port stays Unknown until the
  // caller sets encoderPort.
  CalibrationTable table(EncoderPort::Unknown, calibrationType, std::move(values), emptyCount);
  table.emptyBuckets_ = std::move(empty);
  return table;
}

double CalibrationTable::getMean() const {
  double sum = 0.0;
  double compensation = 0.0;
  std::int64_t count = 0;
  for (const float entry : offsets_) {
    const double value = entry;
    if (!std::isfinite(value)) continue;
    const double y = value - compensation;
    const double t = sum + y;
    // Recovers the low-order part lost when y was added to the larger sum; the next entry is
    // corrected by it. Reordering this arithmetic algebraically would cancel it to zero.
    compensation = (t - sum) - y;
    sum = t;
    ++count;
  }
  return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

std::int32_t CalibrationTable::checkedSectorIndex(const RootMessage& reply) const {
  const auto& calibrate = reply.getRemoteServices().getCalibrate();
  if (!calibrate.hasCalibrationSector()) {
    throw vaxo::util::IllegalStateError("The response does not include sector information:\n" + reply.toString());
  }
  // The wire counts from 1. With 256 entries there are 32 sectors, so 1 to 32 become 0 to 31,
  // while 0 and 33 are refused below.
  const std::int64_t index = static_cast<std::int64_t>(calibrate.getCalibrationSector()) - 1;
  if (index < 0 || index >= getNumSectors()) {
    throw vaxo::util::IllegalStateError("Sector out of range: " + std::to_string(index));
  }
  return static_cast<std::int32_t>(index);
}

std::int32_t CalibrationTable::readSectorFromProto(const RootMessage& reply) {
  const std::int32_t sector = checkedSectorIndex(reply);
  const auto& c = reply.getRemoteServices().getCalibrate();
  const float data[kSectorSize] = {c.getCalibrationData1(), c.getCalibrationData2(), c.getCalibrationData3(),
                                   c.getCalibrationData4(), c.getCalibrationData5(), c.getCalibrationData6(),
                                   c.getCalibrationData7(), c.getCalibrationData8()};
  const bool present[kSectorSize] = {c.hasCalibrationData1(), c.hasCalibrationData2(), c.hasCalibrationData3(),
                                     c.hasCalibrationData4(), c.hasCalibrationData5(), c.hasCalibrationData6(),
                                     c.hasCalibrationData7(), c.hasCalibrationData8()};
  for (std::int32_t i = 0; i < kSectorSize; ++i) {
    // Wire sector 3 has index 2 and fills entries 16 to 23. An entry the reply leaves out is
    // stored as 0.0 instead of keeping its earlier value.
    offsets_[static_cast<std::size_t>(sector * kSectorSize + i)] = present[i] ? data[i] : 0.0f;
  }
  return sector;
}

}  // namespace vaxo::gui::services::motordriver
