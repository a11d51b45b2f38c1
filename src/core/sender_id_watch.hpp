#pragma once
// Tells when one sender id answers a lookup from two addresses. The registry
// keeps one entry per module identifier, so two modules that share one (two
// simulators of one user read the same stored id) would be merged into a
// single device without a word; this subscriber of the lookup's "info"
// channel, beside the registry, says so in one warning on the error stream
// (through the report sink) when the channel shuts down: the first such
// identifier with both its addresses, and how many more there were. One
// simulator reached through two of the machine's addresses shares every
// one of its thousands of identifiers, which is one fact, not thousands;
// and where both addresses are this host's own (one simulator of this host
// answering on two of its addresses, 127.0.0.1 and the LAN's), at one port
// and sub-address, it is one module and no warning at all.
// Modules without a sender id are told apart by their address and need no
// watch.
//
// Bounded and allocation-free per event: a fixed table of kCapacity
// identifiers, made at construction; identifiers that come when it is full
// are not watched. Only the first shared identifier's text allocates.
// One thread: the info channel's consumer.
//
//   SenderIdWatch watch;
//   infoChannel.addSubscriber(watch);

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ipc/event_subscriber.hpp"
#include "core/ipc/events/info_event.hpp"
#include "core/ipc/network/device_address.hpp"
#include "core/messages/simple/simple_records.hpp"
#include "util/network/host_networks.hpp"

namespace vaxo::core {

class SenderIdWatch final : public ipc::EventSubscriber<ipc::events::InfoEvent<messages::simple::SimpleInfo>> {
 public:
  using Event = ipc::events::InfoEvent<messages::simple::SimpleInfo>;

  // Identifiers watched at most: as many as the registry holds devices.
  static constexpr std::size_t kCapacity = 4096;

  SenderIdWatch();

  void onEvent(Event& event, std::int64_t sequence, bool endOfBatch) override;
  // Reports what was heard, once: nothing when no identifier was shared.
  void onShutdown() override;

  // Identifiers heard from two addresses so far.
  std::size_t getSharedCount() const { return shared_; }

 private:
  struct Slot {
    std::int64_t id = 0;
    std::optional<ipc::network::DeviceAddress> first;  // empty: a free slot
    bool told = false;
  };

  // The slot of id, or the free slot where it belongs; null when the
  // table is full and id is not in it.
  Slot* find(std::int64_t id);
  // Whether the two are one module of this host, reached at two of its own
  // addresses; the host's networks are read at the first such question.
  bool atTwoOwnAddresses(const ipc::network::DeviceAddress& first, const ipc::network::DeviceAddress& second);

  std::vector<Slot> slots_;  // open addressing, a power of two above twice kCapacity
  std::size_t used_ = 0;
  std::size_t shared_ = 0;
  bool reported_ = false;
  std::optional<std::vector<util::network::HostNetwork>> ownNetworks_;  // read once, when first needed
  std::string first_;  // "the sender id I, from A and from B" of the first shared one
};

}  // namespace vaxo::core
