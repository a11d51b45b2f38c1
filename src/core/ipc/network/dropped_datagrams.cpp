/*
 * Reports the first oversized datagram at once and counts the rest for a single closing line.
 */
#include "core/ipc/network/dropped_datagrams.hpp"

#include <fmt/format.h>

#include "util/report.hpp"

namespace vaxo::core::ipc::network {

void DroppedDatagrams::drop(const util::SocketAddress& source, std::size_t length) {
  // fetch_add returns the count before this drop, so only the first caller sees 0 and goes on to
  // format a line.
  if (count_.fetch_add(1, std::memory_order_relaxed) > 0) return;
  util::report::err(fmt::format("Dropped a UDP datagram of {} bytes from {}: longer than {} bytes\n", length,
                                source.toString(), limit_));
}

void DroppedDatagrams::reportTotal() {
  const std::uint64_t dropped = count();
  if (dropped < 2 || totalReported_) return;
  totalReported_ = true;
  util::report::err(fmt::format("Dropped {} UDP datagrams longer than {} bytes in all\n", dropped, limit_));
}

}  // namespace vaxo::core::ipc::network
