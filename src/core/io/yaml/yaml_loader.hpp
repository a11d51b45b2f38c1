#pragma once
// Loads one YAML document from bytes into YamlValue trees, resolving plain
// scalars by the YAML 1.1 rules: null (~, null, empty), booleans (yes/no,
// on/off, true/false in three letter cases), integers (decimal, 0b binary,
// leading-0 octal, 0x hexadecimal, base-60 with ":", "_" ignored) and
// floating-point numbers (with a point, base 60, .inf, .nan); anything else,
// and every quoted scalar, is text. The standard tags !!str, !!int,
// !!float, !!bool and !!null choose the kind themselves.
//
// The bytes are decoded by their byte-order mark (UTF-8, UTF-16 or UTF-32,
// either byte order), as UTF-8 without one; malformed text is an error.
// Failures are YamlSyntaxError with the parser's place and reason. Repeated
// keys keep their first place and their last value. Limits hold for the
// document as built, with every alias expanded where it is used: at most
// kMaxValues values, kMaxBytes bytes of scalar text and kMaxDepth levels of
// nesting. A document beyond one is refused before it is built, so a few
// kilobytes of anchors cannot claim gigabytes or a native stack.
//
// Stateless; any number of threads may load at once.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/io/yaml/yaml_value.hpp"

namespace vaxo::core::io::yaml {

class YamlLoader {
 public:
  static constexpr std::size_t kMaxValues = 1'000'000;
  static constexpr std::size_t kMaxDepth = 1'000;
  // As large as the largest configuration file read, so that only aliases
  // can reach it.
  static constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;

  YamlLoader() = delete;

  // The one document of bytes; a null value when they hold none (nothing,
  // only comments, or an explicitly empty document). More than one
  // document is a YamlSyntaxError.
  static YamlValue loadDocument(std::span<const std::byte> bytes);

  // The bytes as UTF-8 text, without the byte-order mark.
  static std::string decodeText(std::span<const std::byte> bytes);

  // The value of one plain (unquoted, untagged) scalar.
  static YamlValue resolvePlain(std::string_view scalar);
};

}  // namespace vaxo::core::io::yaml
