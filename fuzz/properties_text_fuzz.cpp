// Arbitrary bytes as a properties text, as the preference store, the
// application properties and the built-in resource are read. The
// invariants: no crash and no sanitizer report; the only failure is the
// IllegalArgumentError of a malformed \u escape; keys and values are valid
// UTF-8; and what the writer makes of the pairs reads back as the same
// pairs and is plain ASCII.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/errors.hpp"
#include "util/properties_text.hpp"

namespace {

using vaxo::util::PropertyList;

void check(bool condition) {
  if (!condition) std::abort();
}

bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) continue;
    std::size_t extra = 0;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      cp = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      cp = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      cp = lead & 0x07U;
    } else {
      return false;
    }
    if (text.size() - i < extra) return false;
    for (std::size_t k = 0; k < extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i++]);
      if ((next & 0xC0U) != 0x80U) return false;
      cp = (cp << 6) | (next & 0x3FU);
    }
    const char32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  PropertyList entries;
  try {
    entries = vaxo::util::parseProperties(bytes);
  } catch (const vaxo::util::IllegalArgumentError&) {
    return 0;
  }
  for (const auto& [key, value] : entries) check(isUtf8(key) && isUtf8(value));

  const std::string written = vaxo::util::formatProperties(entries);
  for (const char c : written) check(static_cast<unsigned char>(c) < 0x80);
  check(vaxo::util::parseProperties(written) == entries);
  return 0;
}
