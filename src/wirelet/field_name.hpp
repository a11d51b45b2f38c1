#pragma once
// The names of one message field: its JSON key (lowerCamelCase, "senderId")
// and its schema name (snake_case, "sender_id"). Generated messages keep one
// constexpr FieldName per field, shared by every instance and thread; the
// JSON writer writes the key as "name": without escaping (keys are
// identifiers).
//
//   static constexpr FieldName senderId{"senderId", "sender_id"};
//
// The characters are held in the object itself, not pointed to: the
// library's five hundred names then sit in read-only data that the loader
// never touches, where pointers would be relocated and their pages copied
// at every start. Both names together take at most kCapacity characters; a
// constant whose names are longer does not compile.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace vaxo::wirelet {

class FieldName {
 public:
  static constexpr std::size_t kCapacity = 62;

  constexpr FieldName(std::string_view jsonName, std::string_view protoName)
      : jsonLength_(fitted(jsonName.size(), protoName.size())),
        protoLength_(static_cast<std::uint8_t>(protoName.size())) {
    std::size_t at = 0;
    for (char c : jsonName) text_[at++] = c;
    for (char c : protoName) text_[at++] = c;
  }
  // One-word names, equal in both forms ("x").
  constexpr explicit FieldName(std::string_view name) : FieldName(name, name) {}

  constexpr std::string_view getJsonName() const noexcept { return {text_, jsonLength_}; }
  constexpr std::string_view getProtoName() const noexcept { return {text_ + jsonLength_, protoLength_}; }

 private:
  static constexpr std::uint8_t fitted(std::size_t jsonLength, std::size_t protoLength) {
    if (jsonLength + protoLength > kCapacity) throw std::length_error("field names longer than FieldName holds");
    return static_cast<std::uint8_t>(jsonLength);
  }

  std::uint8_t jsonLength_;
  std::uint8_t protoLength_;
  char text_[kCapacity]{};
};

}  // namespace vaxo::wirelet
