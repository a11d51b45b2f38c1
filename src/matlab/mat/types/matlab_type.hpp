/*
 * Defines the array classes as a one-byte enum whose values are the class numbers, with a table of
 * them for iteration.
 */
#pragma once
// The MATLAB array classes with their class numbers and texts.

#include <array>
#include <cstdint>
#include <string_view>

namespace vaxo::matlab::mat::types {

// Counting runs on from Cell = 1, so Double is 6 and Opaque is 17; inserting an enumerator would
// renumber those after it.
enum class MatlabType : std::uint8_t {
  Cell = 1,
  Structure,
  Object,
  Character,
  Sparse,
  Double,
  Single,
  Int8,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Int64,
  UInt64,
  Function,
  Opaque,
};

// Kept in class number order: the type numbered n stands at index n - 1.
inline constexpr std::array<MatlabType, 17> kMatlabTypes = {
    MatlabType::Cell,   MatlabType::Structure, MatlabType::Object, MatlabType::Character, MatlabType::Sparse,
    MatlabType::Double, MatlabType::Single,    MatlabType::Int8,   MatlabType::UInt8,     MatlabType::Int16,
    MatlabType::UInt16, MatlabType::Int32,     MatlabType::UInt32, MatlabType::Int64,     MatlabType::UInt64,
    MatlabType::Function, MatlabType::Opaque};

constexpr std::int32_t classNumber(MatlabType type) noexcept { return static_cast<std::int32_t>(type); }

// "cell", "struct", ..., "function_handle", "opaque".
std::string_view toString(MatlabType type) noexcept;

}  // namespace vaxo::matlab::mat::types
