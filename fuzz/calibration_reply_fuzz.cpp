// Datagrams as a motor driver's replies during a calibration: each is read
// into the connection's info view as the connection reads it, then handed to
// a table reader and a table writer of a 256-entry table and to the encoder
// calibration's sample store while it records. Invariants: no crash, the
// table keeps its 256 entries, no more sectors are acknowledged than exist,
// a failure is one of the transfer's own, and the store's columns stay
// parallel.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>
#include <string>

#include "core/messages/nano/nano_info.hpp"
#include "gui/services/motordriver/calibration_table.hpp"
#include "gui/services/motordriver/motor_calibration_samples.hpp"

namespace {

namespace md = vaxo::gui::services::motordriver;

bool oneOfOurs(const std::string& text) {
  return text.starts_with("Encountered error: ") || text.starts_with("Sector out of range: ") ||
         text.starts_with("The response does not include sector information:\n") ||
         text == "missing offset in high res position";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  md::CalibrationTable table(md::CalibrationTable::EncoderPort::A1,
                             md::CalibrationTable::EncoderCalibrationType::OffsetTable256, 256);
  md::CalibrationTable::TableReader reader(table);
  md::CalibrationTable::TableWriter writer(table);
  md::MotorCalibrationSamples store(4);
  store.minimumSpeed = 0.0;
  store.startForwardSamples();
  vaxo::core::messages::nano::NanoInfo view;
  // Several datagrams: the first byte of each is its length.
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t length = std::min<std::size_t>(std::to_integer<std::size_t>(bytes[at]), bytes.size() - at - 1);
    const auto datagram = bytes.subspan(at + 1, length);
    at += 1 + length;
    if (!view.parseFrom(0, datagram)) {
      view.clear();
      continue;
    }
    for (md::CalibrationTable::TableSynchronizer* synchronizer :
         {static_cast<md::CalibrationTable::TableSynchronizer*>(&reader),
          static_cast<md::CalibrationTable::TableSynchronizer*>(&writer)}) {
      try {
        synchronizer->accept(view.getRootMessage());
      } catch (const std::exception& error) {
        if (!oneOfOurs(error.what())) std::abort();
      }
      if (synchronizer->getAcknowledgedCount() > 32) std::abort();
    }
    try {
      store.addMeasurement(view);
    } catch (const std::exception& error) {
      if (!oneOfOurs(error.what())) std::abort();
    }
    view.clear();
  }
  store.stopForwardSamples();
  if (table.getNumBuckets() != 256) std::abort();
  const auto columns = store.snapshot();
  const std::size_t n = columns.time.size();
  if (columns.position.size() != n || columns.motorPosition.size() != n || columns.velocity.size() != n) std::abort();
  if (store.forwardCount != static_cast<std::int32_t>(n)) std::abort();
  return 0;
}
