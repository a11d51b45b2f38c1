#include "core/sender_id_watch.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "util/network/host_networks.hpp"
#include "util/report.hpp"

namespace vaxo::core {
namespace {

constexpr std::size_t kSlots = 8192;  // twice kCapacity: probes stay short
static_assert((kSlots & (kSlots - 1)) == 0 && kSlots >= 2 * SenderIdWatch::kCapacity);

// Sender ids differ mostly in few bits (a base and the module's index in
// bits 32 up), so they are mixed before they pick a slot.
std::size_t slotOf(std::int64_t id) {
  auto bits = static_cast<std::uint64_t>(id);
  bits ^= bits >> 33;
  bits *= 0xFF51AFD7ED558CCDULL;
  bits ^= bits >> 33;
  return static_cast<std::size_t>(bits) & (kSlots - 1);
}

// The address as lookup prints it, without the leading "/".
std::string shown(const ipc::network::DeviceAddress& address) {
  std::string text = address.toString();
  if (!text.empty() && text.front() == '/') text.erase(0, 1);
  return text;
}

}  // namespace

SenderIdWatch::SenderIdWatch() : slots_(kSlots) {}

SenderIdWatch::Slot* SenderIdWatch::find(std::int64_t id) {
  for (std::size_t i = slotOf(id), probes = 0; probes < kSlots; i = (i + 1) & (kSlots - 1), ++probes) {
    Slot& slot = slots_[i];
    if (!slot.first) return used_ < kCapacity ? &slot : nullptr;
    if (slot.id == id) return &slot;
  }
  return nullptr;
}

void SenderIdWatch::onEvent(Event& event, std::int64_t, bool) {
  if (!event.isComplete() || !event.getSource() || !event.getInfo().hasSenderId()) return;
  const std::int64_t id = event.getInfo().getSenderId().toLong();
  Slot* slot = find(id);
  if (slot == nullptr) return;
  const ipc::network::DeviceAddress& source = *event.getSource();
  if (!slot->first) {
    slot->id = id;
    slot->first = source;
    ++used_;
    return;
  }
  if (slot->told || *slot->first == source) return;
  slot->told = true;
  if (atTwoOwnAddresses(*slot->first, source)) return;
  if (shared_++ == 0) {
    first_ = fmt::format("the sender id {}, from {} and from {}", event.getInfo().getSenderId().toString(),
                         shown(*slot->first), shown(source));
  }
}

bool SenderIdWatch::atTwoOwnAddresses(const ipc::network::DeviceAddress& first,
                                      const ipc::network::DeviceAddress& second) {
  if (first.getSubAddress() != second.getSubAddress() ||
      first.getSocketAddress().port() != second.getSocketAddress().port()) {
    return false;
  }
  if (!ownNetworks_) {
    ownNetworks_.emplace();
    try {
      *ownNetworks_ = util::network::hostNetworks(util::network::systemInterfaces());
    } catch (const std::exception&) {
      // Then only the loopback addresses are known to be this host's.
    }
  }
  return util::network::isOwnAddress(*ownNetworks_, first.getSocketAddress().address()) &&
         util::network::isOwnAddress(*ownNetworks_, second.getSocketAddress().address());
}

void SenderIdWatch::onShutdown() {
  if (shared_ == 0 || reported_) return;
  reported_ = true;
  if (shared_ == 1) {
    util::report::err("[Warning]: two modules answered with " + first_ + "; they are listed as one device\n");
    return;
  }
  const std::size_t more = shared_ - 1;
  util::report::err(fmt::format("[Warning]: two modules answered with {}, and so did {} more sender id{}; each is "
                                "listed as one device\n",
                                first_, more, more == 1 ? "" : "s"));
}

}  // namespace vaxo::core
