#pragma once
// Test support: Python's yaml module as an independent reader of the same
// bytes, and one canonical text for a loaded value on both sides, so that a
// comparison covers kinds, exact numbers (doubles by bit pattern) and order.

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/io/yaml/yaml_value.hpp"
#include "subprocess.hpp"

namespace vaxo::core::io::yaml::testing {

// n null, b1/b0, i<decimal>;, f<16 hex digits of the bits>; (fnan; for any NaN), s<bytes>:<text>,
// l<count>[...], m<count>{key value ...}
inline void appendCanonical(const YamlValue& value, std::string& out) {
  switch (value.kind()) {
    case YamlValue::Kind::Null:
      out += 'n';
      return;
    case YamlValue::Kind::Bool:
      out += value.boolValue() ? "b1" : "b0";
      return;
    case YamlValue::Kind::Integer:
      out += "i" + value.integerDigits() + ";";
      return;
    case YamlValue::Kind::Float: {
      if (std::isnan(value.numberValue())) {
        out += "fnan;";
        return;
      }
      char bits[17];
      std::snprintf(bits, sizeof bits, "%016llx",
                    static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value.numberValue())));
      out += std::string("f") + bits + ";";
      return;
    }
    case YamlValue::Kind::Text:
      out += "s" + std::to_string(value.text().size()) + ":" + value.text();
      return;
    case YamlValue::Kind::List:
      out += "l" + std::to_string(value.list().size()) + "[";
      for (const YamlValue& item : value.list()) appendCanonical(item, out);
      out += "]";
      return;
    case YamlValue::Kind::Map:
      out += "m" + std::to_string(value.map().size()) + "{";
      for (const YamlEntry& entry : value.map()) {
        appendCanonical(entry.key, out);
        appendCanonical(entry.value, out);
      }
      out += "}";
      return;
  }
}

inline std::string canonical(const YamlValue& value) {
  std::string out;
  appendCanonical(value, out);
  return out;
}

constexpr std::string_view kPythonReader = R"PY(
import struct, sys, yaml
def enc(v):
    if v is None: return "n"
    if isinstance(v, bool): return "b1" if v else "b0"
    if isinstance(v, int): return "i%d;" % v
    if isinstance(v, float): return "fnan;" if v != v else "f" + struct.pack(">d", v).hex() + ";"
    if isinstance(v, str): return "s%d:%s" % (len(v.encode()), v)
    if isinstance(v, list): return "l%d[" % len(v) + "".join(enc(x) for x in v) + "]"
    if isinstance(v, dict): return "m%d{" % len(v) + "".join(enc(k) + enc(x) for k, x in v.items()) + "}"
    return "?" + type(v).__name__
with open(sys.argv[1], "rb") as f:
    document = yaml.safe_load(f)
sys.stdout.buffer.write(enc(document).encode())
)PY";

// The canonical text of Python's reading of the file, or "error: ..." when
// it fails.
inline std::string pythonReading(const std::filesystem::path& file) {
  const std::filesystem::path script = file.parent_path() / "reader.py";
  std::ofstream(script) << kPythonReader;
  const auto result = vaxo::testing::runProcess({VAXO_PYTHON, script.string(), file.string()});
  if (result.exitCode != 0) return "error: " + result.err;
  return result.out;
}

}  // namespace vaxo::core::io::yaml::testing
