#pragma once
// "address:port" texts as socket addresses. The address must be an IPv4
// literal in dotted decimal ("192.168.0.10"; no leading zeros, no spaces);
// it is never looked up as a name. Stateless; any thread.
//
//   SocketAddresses::forString("192.168.0.10:80", 16665)  // 192.168.0.10, port 80

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/ip_address.hpp"

namespace vaxo::util {

class SocketAddresses {
 public:
  // 0.0.0.0 port 0: the source of events that did not come from the network.
  static constexpr SocketAddress ANY_ADDRESS{};

  // The text is split at its first ":" into host and port; without one the
  // port is defaultPort. IllegalArgumentError "'<host>' is not an IP string
  // literal.", "Input is not a valid integer: <port text>" (with the
  // NumberFormatError nested as its cause) or "port out of range:<port>".
  static SocketAddress forString(std::string_view text, int defaultPort);
  // As above; NullArgumentError for a null text.
  static SocketAddress forString(const char* text, int defaultPort);

  // forString of texts[first] up to texts[end - 1], in order; empty when
  // first >= end. IndexOutOfBoundsError for an index outside texts; the
  // first failing text's error otherwise.
  static std::vector<SocketAddress> forStrings(std::span<const std::string> texts, int first, int end, int defaultPort);
};

}  // namespace vaxo::util
