#include "util/socket_addresses.hpp"

#include <fmt/format.h>

#include <exception>
#include <optional>

#include "util/errors.hpp"
#include "util/int_text.hpp"

namespace vaxo::util {
namespace {

// Four parts of 0 to 255 in decimal, separated by dots, "0" but no other
// leading zero, nothing else.
std::optional<IpAddress> parseV4(std::string_view host) {
  std::uint32_t value = 0;
  std::size_t start = 0;
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = host.find('.', start);
    if ((part < 3) == (dot == std::string_view::npos)) return std::nullopt;
    const std::string_view digits = host.substr(start, part < 3 ? dot - start : std::string_view::npos);
    if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    std::uint32_t number = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (number > 255) return std::nullopt;
    value = value << 8 | number;
    start = dot + 1;
  }
  return IpAddress::v4(value);
}

std::uint16_t checkPort(std::int64_t port) {
  if (port < 0 || port > 0xFFFF) throw IllegalArgumentError(fmt::format("port out of range:{}", port));
  return static_cast<std::uint16_t>(port);
}

}  // namespace

SocketAddress SocketAddresses::forString(const char* text, int defaultPort) {
  if (text == nullptr) throw NullArgumentError("");
  return forString(std::string_view(text), defaultPort);
}

SocketAddress SocketAddresses::forString(std::string_view text, int defaultPort) {
  const std::size_t colon = text.find(':');
  const std::string_view host = text.substr(0, colon);
  const std::optional<IpAddress> address = parseV4(host);
  if (!address) throw IllegalArgumentError(fmt::format("'{}' is not an IP string literal.", host));
  if (colon == std::string_view::npos) return SocketAddress(*address, checkPort(defaultPort));

  const std::string_view portText = text.substr(colon + 1);
  const std::optional<std::int32_t> port = int_text::parseInt(portText, 10);
  if (!port) {
    try {
      throw NumberFormatError(int_text::formatErrorMessage(portText, 10));
    } catch (const NumberFormatError&) {
      std::throw_with_nested(IllegalArgumentError(fmt::format("Input is not a valid integer: {}", portText)));
    }
  }
  return SocketAddress(*address, checkPort(*port));
}

std::vector<SocketAddress> SocketAddresses::forStrings(std::span<const std::string> texts, int first, int end,
                                                       int defaultPort) {
  std::vector<SocketAddress> addresses;
  for (int i = first; i < end; ++i) {
    if (i < 0 || static_cast<std::size_t>(i) >= texts.size()) {
      throw IndexOutOfBoundsError(fmt::format("Index {} out of bounds for length {}", i, texts.size()));
    }
    addresses.push_back(forString(std::string_view(texts[static_cast<std::size_t>(i)]), defaultPort));
  }
  return addresses;
}

}  // namespace vaxo::util
