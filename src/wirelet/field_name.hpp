#pragma once
// The names of one message field: its JSON key (lowerCamelCase, "senderId")
// and its schema name (snake_case, "sender_id"). Generated messages keep one
// constexpr FieldName per field, shared by every instance and thread; the
// JSON writer writes the key as "name": without escaping (keys are
// identifiers).
//
//   static constexpr FieldName senderId{"senderId", "sender_id"};

#include <string_view>

namespace vaxo::wirelet {

class FieldName {
 public:
  constexpr FieldName(std::string_view jsonName, std::string_view protoName) noexcept
      : jsonName_(jsonName), protoName_(protoName) {}
  // One-word names, equal in both forms ("x").
  constexpr explicit FieldName(std::string_view name) noexcept : FieldName(name, name) {}

  constexpr std::string_view getJsonName() const noexcept { return jsonName_; }
  constexpr std::string_view getProtoName() const noexcept { return protoName_; }

 private:
  std::string_view jsonName_;
  std::string_view protoName_;
};

}  // namespace vaxo::wirelet
