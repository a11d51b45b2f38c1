#pragma once
// Bytes as upper-case hexadecimal text, the digits grouped and the groups
// joined by a separator that never stands at either end. One shared encoder
// exists, COLON_SEPARATED (":" between single bytes), used for MAC address
// texts and the hardware addresses of records. Immutable; any thread.
//
//   HexEncoding::COLON_SEPARATED.encode(bytes)  // "01:23:45:67:89:AB"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vaxo::util {

class HexEncoding {
 public:
  static const HexEncoding COLON_SEPARATED;

  // Two digits per byte, high four bits first; the empty text for no bytes.
  std::string encode(std::span<const std::byte> bytes) const;

 private:
  constexpr HexEncoding(std::string_view separator, int groupSize) : separator_(separator), groupSize_(groupSize) {}

  std::string_view separator_;  // a literal; lives as long as the program
  int groupSize_;               // digits per group, at least 1
};

}  // namespace vaxo::util
