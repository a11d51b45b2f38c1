// Arbitrary bytes as a received datagram, decoded into one reused info view
// and read through every view. The invariants: no crash and no sanitizer
// report; parseFrom never throws; no getter throws, whatever was decoded;
// a datagram that decoded has no malformation and copies into a record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/messages/nano/nano_info.hpp"
#include "core/messages/simple/simple_records.hpp"
#include "read_everything.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vaxo::core::messages::nano::NanoInfo view;
  static vaxo::core::messages::simple::SimpleInfo record;
  const std::span<const std::byte> datagram(reinterpret_cast<const std::byte*>(data), size);
  bool decoded = false;
  try {
    decoded = view.parseFrom(1, datagram);
    vaxo::core::messages::testing::readEverything(view);
  } catch (...) {
    require(false);
  }
  if (decoded) {
    require(view.getMalformation().empty());
    try {
      record.copyFrom(view);
    } catch (...) {
      require(false);
    }
  }
  return 0;
}
