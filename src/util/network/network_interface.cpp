#include "util/network/network_interface.hpp"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string_view>

#include "util/errors.hpp"

namespace vaxo::util::network {
namespace {

// Owns one getifaddrs list.
class IfAddrs {
 public:
  IfAddrs() {
    if (::getifaddrs(&list_) != 0) {
      throw IoError(std::string("Cannot list network interfaces: ") + std::strerror(errno));
    }
  }
  ~IfAddrs() { ::freeifaddrs(list_); }
  IfAddrs(const IfAddrs&) = delete;
  IfAddrs& operator=(const IfAddrs&) = delete;
  const ifaddrs* first() const { return list_; }

 private:
  ifaddrs* list_ = nullptr;
};

std::optional<IpAddress> ipOf(const sockaddr* address) {
  if (address == nullptr) return std::nullopt;
  if (address->sa_family == AF_INET) {
    sockaddr_in in;
    std::memcpy(&in, address, sizeof in);
    return IpAddress::v4(ntohl(in.sin_addr.s_addr));
  }
  if (address->sa_family == AF_INET6) {
    sockaddr_in6 in6;
    std::memcpy(&in6, address, sizeof in6);
    return IpAddress::v6(std::as_bytes(std::span<const std::uint8_t, 16>(in6.sin6_addr.s6_addr)), in6.sin6_scope_id);
  }
  return std::nullopt;
}

// The prefix length of a mask of the address's family: its leading ones,
// when nothing but zeros follows them.
std::optional<std::int32_t> prefixOf(const sockaddr* mask, int family) {
  if (mask == nullptr) return std::nullopt;
  std::span<const std::uint8_t> bytes;
  sockaddr_in in;
  sockaddr_in6 in6;
  if (family == AF_INET) {
    std::memcpy(&in, mask, sizeof in);
    bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&in.sin_addr), sizeof in.sin_addr);
  } else if (family == AF_INET6) {
    std::memcpy(&in6, mask, sizeof in6);
    bytes = std::span<const std::uint8_t>(in6.sin6_addr.s6_addr);
  } else {
    return std::nullopt;
  }
  std::int32_t prefix = 0;
  bool ended = false;
  for (const std::uint8_t byte : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool one = ((byte >> bit) & 1U) != 0;
      if (one && ended) return std::nullopt;
      if (one) {
        ++prefix;
      } else {
        ended = true;
      }
    }
  }
  return prefix;
}

std::optional<std::vector<std::byte>> hardwareOf(const sockaddr* address) {
  sockaddr_ll link;
  std::memcpy(&link, address, sizeof link);
  const std::size_t length = std::min<std::size_t>(link.sll_halen, sizeof link.sll_addr);
  std::vector<std::byte> bytes(length);
  std::memcpy(bytes.data(), link.sll_addr, length);
  if (std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; })) return std::nullopt;
  return bytes;
}

// One IPv4 address as the system's own address records give it.
struct AddressRecord {
  std::string label;
  std::uint32_t local = 0;
  std::uint32_t address = 0;  // the peer where it differs from local
  std::optional<std::uint32_t> broadcast;
};

std::uint32_t v4At(const std::byte* at) {
  std::uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return ntohl(value);
}

// The attributes of one RTM_NEWADDR payload (the bytes after its header).
std::optional<AddressRecord> recordOf(std::span<const std::byte> payload) {
  constexpr std::size_t kAlign = 4;
  const auto aligned = [](std::size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); };
  if (payload.size() < sizeof(ifaddrmsg)) return std::nullopt;
  ifaddrmsg message;
  std::memcpy(&message, payload.data(), sizeof message);
  if (message.ifa_family != AF_INET) return std::nullopt;
  AddressRecord record;
  bool hasLocal = false;
  bool hasAddress = false;
  for (std::size_t at = aligned(sizeof message); at + sizeof(rtattr) <= payload.size();) {
    rtattr attribute;
    std::memcpy(&attribute, payload.data() + at, sizeof attribute);
    if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > payload.size() - at) break;
    const std::byte* data = payload.data() + at + sizeof(rtattr);
    const std::size_t length = attribute.rta_len - sizeof(rtattr);
    if (length >= 4 && attribute.rta_type == IFA_LOCAL) {
      record.local = v4At(data);
      hasLocal = true;
    } else if (length >= 4 && attribute.rta_type == IFA_ADDRESS) {
      record.address = v4At(data);
      hasAddress = true;
    } else if (length >= 4 && attribute.rta_type == IFA_BROADCAST) {
      record.broadcast = v4At(data);
    } else if (attribute.rta_type == IFA_LABEL) {
      const char* text = reinterpret_cast<const char*>(data);
      record.label.assign(text, ::strnlen(text, length));
    }
    at += aligned(attribute.rta_len);
  }
  if (!hasLocal) record.local = record.address;
  if (!hasAddress) record.address = record.local;
  if (!hasLocal && !hasAddress) return std::nullopt;
  if (record.label.empty()) {
    char name[IF_NAMESIZE] = {};
    if (::if_indextoname(static_cast<unsigned>(message.ifa_index), name) != nullptr) record.label = name;
  }
  return record;
}

// The IPv4 address records of every interface, or nothing where the system
// does not give them.
std::optional<std::vector<AddressRecord>> readAddressRecords() {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return std::nullopt;
  struct Request {
    nlmsghdr header;
    ifaddrmsg message;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETADDR;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.message.ifa_family = AF_INET;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<std::vector<AddressRecord>> records;
  if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof request)) {
    std::vector<std::byte> buffer(32768);
    std::vector<AddressRecord> found;
    bool done = false;
    bool failed = false;
    while (!done && !failed) {
      const ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (received <= 0) {
        failed = !(received < 0 && errno == EINTR);
        continue;
      }
      const auto size = static_cast<std::size_t>(received);
      for (std::size_t at = 0; at + sizeof(nlmsghdr) <= size;) {
        nlmsghdr header;
        std::memcpy(&header, buffer.data() + at, sizeof header);
        if (header.nlmsg_len < sizeof header || header.nlmsg_len > size - at) break;
        if (header.nlmsg_type == NLMSG_DONE) {
          done = true;
          break;
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
          failed = true;
          break;
        }
        if (header.nlmsg_type == RTM_NEWADDR) {
          const std::span<const std::byte> payload(buffer.data() + at + sizeof header, header.nlmsg_len - sizeof header);
          if (std::optional<AddressRecord> record = recordOf(payload)) found.push_back(std::move(*record));
        }
        at += (header.nlmsg_len + 3U) & ~3U;
      }
    }
    if (done) records = std::move(found);
  }
  ::close(fd);
  return records;
}

// Where the address records are read, they tell the peer from the
// broadcast address, which getifaddrs keeps in one field.
void applyAddressRecords(const std::vector<std::shared_ptr<InterfaceSnapshot>>& snapshots,
                         const std::vector<AddressRecord>& records) {
  for (const auto& snapshot : snapshots) {
    for (InterfaceAddress& entry : snapshot->interfaceAddresses) {
      if (!entry.address.isV4()) continue;
      for (const AddressRecord& record : records) {
        if (record.label != snapshot->name || record.local != entry.address.toV4()) continue;
        entry.broadcast.reset();
        if (record.broadcast) entry.broadcast = IpAddress::v4(*record.broadcast);
        entry.peer.reset();
        if (record.address != record.local) entry.peer = IpAddress::v4(record.address);
        break;
      }
    }
  }
}

std::vector<std::shared_ptr<InterfaceSnapshot>> snapshotsFrom(const ifaddrs* first);
InterfaceList nested(const std::vector<std::shared_ptr<InterfaceSnapshot>>& all);

class SystemInterfaces final : public InterfaceEnumerator {
 public:
  InterfaceList getNetworkInterfaces() const override {
    const IfAddrs addrs;
    const std::vector<std::shared_ptr<InterfaceSnapshot>> all = snapshotsFrom(addrs.first());
    if (const std::optional<std::vector<AddressRecord>> records = readAddressRecords()) applyAddressRecords(all, *records);
    return nested(all);
  }
};

}  // namespace

std::vector<IpAddress> InterfaceSnapshot::getAddresses() const {
  std::vector<IpAddress> addresses;
  addresses.reserve(interfaceAddresses.size());
  for (const InterfaceAddress& entry : interfaceAddresses) addresses.push_back(entry.address);
  return addresses;
}

InterfaceList interfacesFrom(const ifaddrs* first) { return nested(snapshotsFrom(first)); }

namespace {

// The snapshot of that name, or none; a host has a few interfaces.
std::shared_ptr<InterfaceSnapshot> named(const std::vector<std::shared_ptr<InterfaceSnapshot>>& all,
                                         std::string_view name) {
  for (const auto& snapshot : all) {
    if (snapshot->name == name) return snapshot;
  }
  return nullptr;
}

std::vector<std::shared_ptr<InterfaceSnapshot>> snapshotsFrom(const ifaddrs* first) {
  std::vector<std::shared_ptr<InterfaceSnapshot>> all;  // every name, in order of first appearance
  for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr) continue;
    std::shared_ptr<InterfaceSnapshot> snapshot = named(all, entry->ifa_name);
    if (!snapshot) {
      snapshot = std::make_shared<InterfaceSnapshot>();
      snapshot->name = entry->ifa_name;
      all.push_back(snapshot);
    }
    snapshot->up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
    snapshot->loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    snapshot->pointToPoint = (entry->ifa_flags & IFF_POINTOPOINT) != 0;
    if (entry->ifa_addr == nullptr) continue;
    if (entry->ifa_addr->sa_family == AF_PACKET) {
      snapshot->hardwareAddress = hardwareOf(entry->ifa_addr);
    } else if (const std::optional<IpAddress> ip = ipOf(entry->ifa_addr)) {
      // ifa_broadaddr shares its storage with the point-to-point peer: the
      // peer on a point-to-point interface, else the broadcast address,
      // which is the address itself where none was set.
      std::optional<IpAddress> other;
      if (ip->isV4()) other = ipOf(entry->ifa_broadaddr);
      if (other && (!other->isV4() || *other == *ip)) other.reset();
      std::optional<IpAddress> broadcast;
      std::optional<IpAddress> peer;
      if ((entry->ifa_flags & IFF_POINTOPOINT) != 0) {
        peer = other;
      } else if ((entry->ifa_flags & IFF_BROADCAST) != 0) {
        broadcast = other;
      }
      snapshot->interfaceAddresses.push_back(
          {*ip, broadcast, prefixOf(entry->ifa_netmask, entry->ifa_addr->sa_family), peer});
    }
  }
  return all;
}

InterfaceList nested(const std::vector<std::shared_ptr<InterfaceSnapshot>>& all) {
  // An alias ("eth0:1") goes under its parent, when the parent is listed.
  InterfaceList top;
  for (const auto& snapshot : all) {
    const std::size_t colon = snapshot->name.find(':');
    const std::shared_ptr<InterfaceSnapshot> parent =
        colon == std::string::npos ? nullptr : named(all, std::string_view(snapshot->name).substr(0, colon));
    if (parent && parent != snapshot) {
      if (!snapshot->hardwareAddress) snapshot->hardwareAddress = parent->hardwareAddress;
      parent->subInterfaces.push_back(snapshot);
    } else {
      top.push_back(snapshot);
    }
  }
  return top;
}

}  // namespace

const InterfaceEnumerator& systemInterfaces() {
  static const SystemInterfaces instance;
  return instance;
}

}  // namespace vaxo::util::network
