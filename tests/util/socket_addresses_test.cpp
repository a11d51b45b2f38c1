/*
 * Checks how "address" and "address:port" texts become socket addresses, one at a time and as a
 * range of a list. A table fixes the resulting text or the exact error, and a second list of hosts
 * is compared with inet_pton. The remaining tests cover the order in which a range reports its
 * errors and the text and equality of IPv4 and IPv6 addresses.
 */
#include "util/socket_addresses.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "util/errors.hpp"

namespace vaxo::util {
namespace {

// Both types must stay copyable as raw bytes, so neither can take on a member that owns memory,
// such as a string.
static_assert(std::is_trivially_copyable_v<IpAddress> && std::is_trivially_copyable_v<SocketAddress>);

struct AddressCase {
  const char* text;
  int defaultPort;
  const char* expected;  // "address:port", or the error message
  const char* cause;     // the nested number-format message, if any
};

constexpr AddressCase kCases[] = {
    {"192.168.0.10", 16665, "192.168.0.10:16665", nullptr},
    {"192.168.0.10:80", 16665, "192.168.0.10:80", nullptr},
    {"192.168.0.10:+80", 16665, "192.168.0.10:80", nullptr},
    {"192.168.0.10:0080", 16665, "192.168.0.10:80", nullptr},
    {"0.0.0.0:0", 1, "0.0.0.0:0", nullptr},
    {"255.255.255.255:65535", 1, "255.255.255.255:65535", nullptr},
    {"127.0.0.1", 0, "127.0.0.1:0", nullptr},
    {"192.168.0.10:", 16665, "Input is not a valid integer: ", "For input string: \"\""},
    {"192.168.0.10:80:90", 16665, "Input is not a valid integer: 80:90", "For input string: \"80:90\""},
    {"192.168.0.10: 80", 16665, "Input is not a valid integer:  80", "For input string: \" 80\""},
    {"192.168.0.10:99999999999", 16665, "Input is not a valid integer: 99999999999",
     "For input string: \"99999999999\""},
    {"192.168.0.10:70000", 16665, "port out of range:70000", nullptr},
    {"192.168.0.10:65536", 16665, "port out of range:65536", nullptr},
    {"192.168.0.10:-1", 16665, "port out of range:-1", nullptr},
    {"192.168.0.10", 70000, "port out of range:70000", nullptr},
    {"192.168.0.10", -1, "port out of range:-1", nullptr},
    {"010.0.0.1", 1, "'010.0.0.1' is not an IP string literal.", nullptr},
    {"1.2.3", 1, "'1.2.3' is not an IP string literal.", nullptr},
    {"1.2.3.4.5", 1, "'1.2.3.4.5' is not an IP string literal.", nullptr},
    {"256.0.0.1:80", 1, "'256.0.0.1' is not an IP string literal.", nullptr},
    {" 1.2.3.4", 1, "' 1.2.3.4' is not an IP string literal.", nullptr},
    {"localhost:80", 1, "'localhost' is not an IP string literal.", nullptr},
    {"::1", 1, "'' is not an IP string literal.", nullptr},
    {"bad:xyz", 1, "'bad' is not an IP string literal.", nullptr},  // the host is read first
    {"", 1, "'' is not an IP string literal.", nullptr},
};

TEST(SocketAddressesTest, ForString) {
  for (const AddressCase& c : kCases) {
    SCOPED_TRACE(c.text);
    try {
      const SocketAddress address = SocketAddresses::forString(c.text, c.defaultPort);
      // A case that should fail but parses is caught here, since the address text cannot equal the
      // error message.
      EXPECT_EQ(address.toString(), c.expected);
      EXPECT_EQ(c.cause, nullptr);
    } catch (const IllegalArgumentError& e) {
      EXPECT_EQ(std::string(e.what()), c.expected);
      try {
        // Throws the nested cause if there is one and otherwise returns, so the next line runs
        // just for errors without a cause.
        std::rethrow_if_nested(e);
        EXPECT_EQ(c.cause, nullptr);
      } catch (const NumberFormatError& cause) {
        ASSERT_NE(c.cause, nullptr);
        EXPECT_EQ(std::string(cause.what()), c.cause);
      }
    }
  }
  EXPECT_THROW(SocketAddresses::forString(static_cast<const char*>(nullptr), 1), NullArgumentError);
}

// The host part accepts exactly what the C library's strict IPv4 parser
// accepts, with the same bytes.
TEST(SocketAddressesTest, HostAgreesWithInetPton) {
  // No entry may contain a colon: forString would cut the host there, while inet_pton would see
  // the whole text.
  const char* hosts[] = {"1.2.3.4",   "0.0.0.0",      "255.255.255.255", "01.2.3.4",   "1.2.3.04", "1..2.3",
                         "1.2.3.4 ",  "1.2.3.4.",     ".1.2.3.4",        "127.1",      "1.2.3.-4", "+1.2.3.4",
                         "1e2.0.0.1", "0x7f.0.0.1",   "256.1.1.1",       "1.2.3.1000", "00.0.0.0", "",
                         "...",       "9.99.199.249", "1.2.3.4\n"};
  for (const char* host : hosts) {
    in_addr peer{};
    const bool peerAccepts = ::inet_pton(AF_INET, host, &peer) == 1;
    try {
      // Port 1 is in range, so a rejection here comes from the host.
      const SocketAddress address = SocketAddresses::forString(host, 1);
      EXPECT_TRUE(peerAccepts) << host;
      EXPECT_EQ(address.address().toV4(), ntohl(peer.s_addr)) << host;
    } catch (const IllegalArgumentError&) {
      EXPECT_FALSE(peerAccepts) << host;
    }
  }
}

TEST(SocketAddressesTest, ForStrings) {
  const std::vector<std::string> texts = {"tool", "10.0.0.1", "10.0.0.2:7", "nope"};
  // The range includes index 1 and excludes index 3, so "tool" and "nope" are never parsed. The
  // entry without a port takes 16660.
  const std::vector<SocketAddress> two = SocketAddresses::forStrings(texts, 1, 3, 16660);
  ASSERT_EQ(two.size(), 2U);
  EXPECT_EQ(two[0], SocketAddress(IpAddress::v4(0x0A000001), 16660));
  EXPECT_EQ(two[1], SocketAddress(IpAddress::v4(0x0A000002), 7));
  // A start at or past the end gives an empty result, even where the start points at the unusable
  // "nope".
  EXPECT_TRUE(SocketAddresses::forStrings(texts, 2, 2, 1).empty());
  EXPECT_TRUE(SocketAddresses::forStrings(texts, 3, 1, 1).empty());
  EXPECT_THROW(SocketAddresses::forStrings(texts, 1, 4, 1), IllegalArgumentError);  // "nope" fails first
  EXPECT_THROW(SocketAddresses::forStrings(texts, 1, 3, 70000), IllegalArgumentError);
  try {
    (void)SocketAddresses::forStrings(texts, 2, 5, 1);
    ADD_FAILURE();
  } catch (const IllegalArgumentError&) {  // "nope" at index 3 comes before index 4
  }
  // The span holds three texts. Indexes 1 and 2 parse, and index 3 is the first one outside, so it
  // is the one named in the message.
  try {
    (void)SocketAddresses::forStrings(std::span(texts).first(3), 1, 4, 1);
    ADD_FAILURE();
  } catch (const IndexOutOfBoundsError& e) {
    EXPECT_EQ(std::string(e.what()), "Index 3 out of bounds for length 3");
  }
  EXPECT_THROW(SocketAddresses::forStrings(texts, -1, 2, 1), IndexOutOfBoundsError);
}

TEST(SocketAddressesTest, AnyAddressAndTexts) {
  EXPECT_EQ(SocketAddresses::ANY_ADDRESS, SocketAddresses::forString("0.0.0.0", 0));
  EXPECT_EQ(SocketAddresses::ANY_ADDRESS.toString(), "0.0.0.0:0");
  std::byte loopback[16]{};
  loopback[15] = std::byte{1};
  EXPECT_EQ(IpAddress::v6(loopback).toString(), "::1");
  // The scope id 3 follows a percent sign, and brackets keep the colons of the address apart from
  // the one before the port.
  EXPECT_EQ(SocketAddress(IpAddress::v6(loopback, 3), 80).toString(), "[::1%3]:80");
  // Both stand for the number 1, but the address family takes part in the comparison.
  EXPECT_NE(IpAddress::v6(loopback), IpAddress::v4(1));
  // An IPv6 address gives 0 here, so a result of 0 does not by itself mean 0.0.0.0.
  EXPECT_EQ(IpAddress::v6(loopback).toV4(), 0U);
}

}  // namespace
}  // namespace vaxo::util
