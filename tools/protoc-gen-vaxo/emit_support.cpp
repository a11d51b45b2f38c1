/*
 * Spells the wire-format constants of the generated code: a field number and wire type become a
 * tag, and the tag's varint length picks the statement that stores it.
 */
#include "emit_support.hpp"

#include <cstdio>
#include <string>

namespace vaxo::tools::protoc_gen {

Vars with(const Vars& base, const Vars& extra) {
  Vars all = base;
  for (const auto& [key, value] : extra) all[key] = value;
  return all;
}

std::uint32_t makeTag(int number, int wireType) {
  return (static_cast<std::uint32_t>(number) << 3) | static_cast<std::uint32_t>(wireType);
}

int varintSize(std::uint32_t value) {
  int size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

std::string hex(std::uint32_t value, int digits) {
  std::string text(16, '\0');
  std::snprintf(text.data(), text.size(), "0x%0*X", digits, value);
  // Cuts the buffer at snprintf's terminator, so no NUL padding reaches the generated text.
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

std::string writeTagStatement(std::uint32_t tag) {
  const int size = varintSize(tag);
  if (size == 1) return "output.writeRawByte(" + hex(tag, 2) + ");";
  if (size == 2) {
    // The low byte is the tag's low seven bits with the continuation bit, the high byte the rest:
    // tag 130 (field 16, wire type 2) gives 0x0182, stored as 82 01.
    const std::uint32_t bytes = (tag & 0x7F) | 0x80 | ((tag >> 7) << 8);
    return "output.writeRawLittleEndian16(" + hex(bytes, 4) + ");";
  }
  return "output.writeUInt32NoTag(" + std::to_string(tag) + "u);";
}

std::string cast(const std::string& expression, const char* from, const char* to) {
  if (to == nullptr || from == nullptr || std::string(from) == to) return expression;
  return std::string("static_cast<") + to + ">(" + expression + ")";
}

}  // namespace vaxo::tools::protoc_gen
