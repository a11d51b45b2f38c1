#pragma once
// Reading the schema options of vaxo/options.proto. The plugin is not linked
// with generated code of that file, so the option values arrive as unknown
// fields of the descriptor options and are read by their numbers, which
// therefore must match options.proto.

#include <cstdint>
#include <optional>
#include <string>

namespace google::protobuf {
class Descriptor;
class FieldDescriptor;
}  // namespace google::protobuf

namespace vaxo::tools::protoc_gen {

inline constexpr int kEnumHolderOption = 51001;
inline constexpr int kCppNameOption = 51101;
inline constexpr int kEnumUnsetNumberOption = 51102;
inline constexpr int kJsonSignedOption = 51103;

// option (vaxo.enum_holder) = true on a message.
bool isEnumHolder(const google::protobuf::Descriptor& message);
// [(vaxo.cpp_name) = "..."] on a field.
std::optional<std::string> cppNameOption(const google::protobuf::FieldDescriptor& field);
// [(vaxo.enum_unset_number) = n] on an enum field.
std::optional<std::int32_t> enumUnsetNumberOption(const google::protobuf::FieldDescriptor& field);
// [(vaxo.json_signed) = true] on a uint32 field.
bool jsonSignedOption(const google::protobuf::FieldDescriptor& field);

}  // namespace vaxo::tools::protoc_gen
