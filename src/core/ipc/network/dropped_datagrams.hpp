#pragma once
// The datagrams one receive thread drops for being longer than it reads,
// told once: the first with a line of its own, the later ones only counted,
// and all of them in one line with their count when the thread ends, so a
// flood of oversized datagrams of ever new sizes and senders gives two
// lines, not one per datagram:
//
//   Dropped a UDP datagram of 1625 bytes from 192.0.2.2:16665: longer than 1500 bytes
//   Dropped 3000 UDP datagrams longer than 1500 bytes in all
//
// The count line comes only when more than one was dropped. drop and
// reportTotal run on the receive thread (reportTotal as it ends); count()
// from any thread. Nothing is allocated after the first drop.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "util/ip_address.hpp"

namespace vaxo::core::ipc::network {

class DroppedDatagrams {
 public:
  // limit: the longest datagram the thread reads.
  explicit DroppedDatagrams(std::size_t limit) noexcept : limit_(limit) {}

  // One datagram of length bytes from source dropped.
  void drop(const util::SocketAddress& source, std::size_t length);
  // The count line, once, when more than one was dropped.
  void reportTotal();
  std::uint64_t count() const noexcept { return count_.load(std::memory_order_relaxed); }

 private:
  const std::size_t limit_;
  std::atomic<std::uint64_t> count_{0};
  bool totalReported_ = false;  // receive thread only
};

}  // namespace vaxo::core::ipc::network
