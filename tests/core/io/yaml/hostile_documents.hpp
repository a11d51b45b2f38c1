#pragma once
// YAML documents that are small as text and huge once their aliases are
// expanded, for the loader's limits and for the launcher's road to them.

#include <cstddef>
#include <string>

namespace vaxo::core::io::yaml::testing {

// Each anchor holds the previous one under `levels` more lists: nesting that
// only the expanded document shows.
inline std::string deepAliasChain(std::size_t steps, std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < steps; ++i) {
    const std::string inner = i == 0 ? "x" : "*a" + std::to_string(i - 1);
    text += "k" + std::to_string(i) + ": &a" + std::to_string(i) + " " + std::string(levels, '[') + inner +
            std::string(levels, ']') + "\n";
  }
  return text;
}

// One scalar of `length` bytes, used fanOut^levels times through aliases.
inline std::string wideAliasTree(std::size_t length, std::size_t fanOut, std::size_t levels) {
  std::string text = "s0: &s0 " + std::string(length, 'x') + "\n";
  for (std::size_t level = 1; level <= levels; ++level) {
    text += "s" + std::to_string(level) + ": &s" + std::to_string(level) + " [";
    for (std::size_t i = 0; i < fanOut; ++i) text += std::string(i == 0 ? "" : ", ") + "*s" + std::to_string(level - 1);
    text += "]\n";
  }
  return text;
}

}  // namespace vaxo::core::io::yaml::testing
