#pragma once
// A constant of a protocol enum, and the per-enum converter from wire numbers
// and names back to constants.
//
// Message fields hold the wire number, never the constant, so a field can
// carry a number that its enum does not declare. Generated code keeps one
// constexpr table of constants per enum and one stateless converter
// singleton over it (TableEnumConverter); containers of enum values compare
// converters by identity. Constants and converters are immutable and may be
// shared by every thread.
//
//   static constexpr ProtoEnum kStates[] = {{0, "TEMP_STATE_NORMAL"}, {1, "TEMP_STATE_WARNING"}};
//   static const TableEnumConverter kConverter{kStates};

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace vaxo::wirelet {

class ProtoEnum {
 public:
  class EnumConverter {
   public:
    virtual ~EnumConverter() = default;
    // The constant with this wire number, or nullptr when the enum declares none.
    virtual const ProtoEnum* forNumber(std::int32_t number) const noexcept = 0;
    // The constant whose name equals the text exactly (letter case included), or nullptr.
    virtual const ProtoEnum* forName(std::string_view name) const noexcept = 0;
  };

  // The longest name a constant holds; a table with a longer one does not compile.
  static constexpr std::size_t kNameCapacity = 43;

  constexpr ProtoEnum(std::int32_t number, std::string_view name)
      : number_(number), nameLength_(fitted(name.size())) {
    std::size_t at = 0;
    for (char c : name) name_[at++] = c;
  }

  constexpr std::int32_t getNumber() const noexcept { return number_; }
  // The name as declared in the schema ("APPLICATION").
  constexpr std::string_view getName() const noexcept { return {name_, nameLength_}; }

 private:
  static constexpr std::uint8_t fitted(std::size_t length) {
    if (length > kNameCapacity) throw std::length_error("enum constant name longer than ProtoEnum holds");
    return static_cast<std::uint8_t>(length);
  }

  std::int32_t number_;
  // The characters are held here rather than pointed to: the tables of
  // constants then sit in read-only data that the loader never relocates.
  std::uint8_t nameLength_;
  char name_[kNameCapacity]{};
};

using EnumConverter = ProtoEnum::EnumConverter;

// A converter over a table of constants that outlives it (a constexpr array).
// Lookups scan the table: protocol enums have a few dozen constants at most.
class TableEnumConverter final : public ProtoEnum::EnumConverter {
 public:
  constexpr explicit TableEnumConverter(std::span<const ProtoEnum> constants) noexcept : constants_(constants) {}

  const ProtoEnum* forNumber(std::int32_t number) const noexcept override {
    for (const ProtoEnum& constant : constants_) {
      if (constant.getNumber() == number) return &constant;
    }
    return nullptr;
  }
  const ProtoEnum* forName(std::string_view name) const noexcept override {
    for (const ProtoEnum& constant : constants_) {
      if (constant.getName() == name) return &constant;
    }
    return nullptr;
  }
  std::span<const ProtoEnum> constants() const noexcept { return constants_; }

 private:
  std::span<const ProtoEnum> constants_;
};

}  // namespace vaxo::wirelet
