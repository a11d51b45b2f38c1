/*
 * Decodes one UTF-8 sequence by taking its length from the lead byte, gathering six bits from each
 * continuation byte and checking the result against the limits for that length. Failures consume
 * one byte, so the caller resumes at the very next one.
 */
#include "clique/internal/utils/utf8_walk.hpp"

namespace vaxo::clique::internal::utils {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

}  // namespace

DecodedCodePoint decodeUtf8(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80U) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2U && lead <= 0xDFU) {
    length = 2;
    value = lead & 0x1FU;
    minimum = 0x80;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    length = 3;
    value = lead & 0x0FU;
    minimum = 0x800;
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    length = 4;
    value = lead & 0x07U;
    minimum = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  if (text.size() - pos < length) return {kReplacement, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!isContinuation(byte)) return {kReplacement, 1};
    value = (value << 6) | (byte & 0x3FU);
  }
  // Rejects overlong forms and values beyond Unicode: E0 80 80 yields 0, below 0x800, and F4 90 80
  // 80 yields 0x110000.
  if (value < minimum || value > 0x10FFFF) return {kReplacement, 1};
  return {value, length};
}

}  // namespace vaxo::clique::internal::utils
