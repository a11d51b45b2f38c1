#pragma once
// Small probes and helpers of the library: whether raw unaligned stores may
// be used (UnsafeAccess), message templates with "%s" placeholders
// (Preconditions), and the host platform's Windows flag and major runtime
// version (PlatformInfo). The probes run once per process, safely against
// concurrent first use, and never change afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "matlab/mat/util/byte_order.hpp"

namespace vaxo::matlab::mat::util {

class UnsafeAccess {
 public:
  // The process property that declares an Arm processor.
  static constexpr std::string_view kArmProperty = "vaxo.mat.isArm";

  static bool isAvailable();
  static ByteOrder nativeOrder() { return util::nativeOrder(); }
  static bool isArm();
  // The rule over given texts: the property (absent or not) first, then
  // the architecture name (os.arch, "N/A" when absent).
  static bool isArm(const std::optional<std::string>& property, const std::optional<std::string>& arch);
};

class Preconditions {
 public:
  // Fills each "%s" with the next argument; surplus arguments follow in
  // " [a, b]"; absent ones read "null". Never fails.
  static std::string format(std::string_view templateText, const std::vector<std::optional<std::string>>& args);
};

class PlatformInfo {
 public:
  // What this library's own runtime reports as its specification version.
  static constexpr std::string_view kRuntimeSpecificationVersion = "25";

  static bool isWindows();
  static std::int32_t getMajorRuntimeVersion();

  struct Values {
    bool windows;
    std::int32_t majorVersion;
  };
  // The rule over given texts. NumberFormatError for a version that is no
  // decimal integer after the "1." rule.
  static Values probe(std::string_view osName, const std::optional<std::string>& specificationVersion);
};

}  // namespace vaxo::matlab::mat::util
