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

#include <cstdint>
#include <span>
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

  constexpr ProtoEnum(std::int32_t number, std::string_view name) noexcept : number_(number), name_(name) {}

  constexpr std::int32_t getNumber() const noexcept { return number_; }
  // The name as declared in the schema ("APPLICATION").
  constexpr std::string_view getName() const noexcept { return name_; }

 private:
  std::int32_t number_;
  std::string_view name_;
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
