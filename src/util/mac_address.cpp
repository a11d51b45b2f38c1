#include "util/mac_address.hpp"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "util/errors.hpp"
#include "util/hex_encoding.hpp"
#include "util/int_text.hpp"

namespace vaxo::util {
namespace {

constexpr int kFields = 6;

// The fields between colons; empty fields at the end are dropped, empty
// fields elsewhere stay. Stops past kFields + 1 fields: the count is wrong
// then either way, and a text of many colons costs nothing.
std::vector<std::string_view> splitFields(std::string_view text) {
  const std::size_t kept = text.find_last_not_of(':');
  text = kept == std::string_view::npos ? std::string_view() : text.substr(0, kept + 1);
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (fields.size() <= kFields) {
    const std::size_t colon = text.find(':', start);
    if (colon == std::string_view::npos) {
      fields.push_back(text.substr(start));
      break;
    }
    fields.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  return fields;
}

}  // namespace

MacAddress::MacAddress(std::int64_t value) : value_(value) {
  if ((static_cast<std::uint64_t>(value) >> 48) != 0) {
    throw IllegalArgumentError("Expected upper 2 bytes to be zero");
  }
}

MacAddress MacAddress::fromString(const char* text) {
  if (text == nullptr) throw NullArgumentError("");
  return fromString(std::string_view(text));
}

MacAddress MacAddress::fromString(std::string_view text) {
  const std::vector<std::string_view> fields = splitFields(text);
  if (fields.size() != kFields) {
    throw IllegalArgumentError(fmt::format("Could not parse \"{}\". Expected format \"01:23:45:67:89:AB.\"", text));
  }
  std::int64_t value = 0;
  for (const std::string_view field : fields) {
    const std::optional<std::int32_t> number = int_text::parseInt(field, 16);
    if (!number) throw NumberFormatError(int_text::formatErrorMessage(field, 16));
    // A negative field would otherwise wrap to another byte ("-1" as FF).
    if (*number < 0 || *number > 0xFF) throw IllegalArgumentError("out of range");
    value = (value << 8) | *number;
  }
  return MacAddress(value);
}

std::string MacAddress::toString() const {
  std::array<std::byte, kFields> bytes{};
  for (int i = 0; i < kFields; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<std::byte>(value_ >> (8 * (kFields - 1 - i)));
  }
  return HexEncoding::COLON_SEPARATED.encode(bytes);
}

}  // namespace vaxo::util
