#pragma once
// Naming rules of the generated C++: namespaces from packages, header paths
// from schema paths, accessor base names from JSON keys. The rules are the
// contract that hand-written code includes and calls against, so they live
// in one place.

#include <cstdint>
#include <string>
#include <string_view>

namespace google::protobuf {
class Descriptor;
class EnumDescriptor;
class FieldDescriptor;
class FileDescriptor;
}  // namespace google::protobuf

namespace vaxo::tools::protoc_gen {

// "vaxo.protocol.protos.core" -> "vaxo::protocol::protos::core".
std::string cppNamespace(std::string_view package);
// "vaxo/protocol/protos/core/echo.proto" -> "protocol/protos/core/echo" (the
// leading "vaxo/" dropped, like the source tree under src/).
std::string outputBase(const google::protobuf::FileDescriptor& file);
// Fully qualified C++ names with a leading "::".
std::string qualifiedName(const google::protobuf::Descriptor& message);
std::string qualifiedName(const google::protobuf::EnumDescriptor& enumType);
// Name relative to the file's namespace: "Outer::Inner".
std::string relativeName(const google::protobuf::Descriptor& message);
std::string relativeName(const google::protobuf::EnumDescriptor& enumType);

// Upper-camel accessor base: the cpp_name option, else the JSON key with its
// first letter raised ("senderId" -> "SenderId").
std::string accessorBase(const google::protobuf::FieldDescriptor& field);
// The private member holding the field: JSON key plus "_".
std::string memberName(const google::protobuf::FieldDescriptor& field);
// The FieldNames constant: the JSON key, with "_" appended to a C++ keyword.
std::string fieldNameConstant(const google::protobuf::FieldDescriptor& field);

bool isCppKeyword(std::string_view word);
// A presence mask as an int literal that fits the signed 32-bit word.
std::string maskLiteral(int bit);
// A C++ string literal of the text, escaped.
std::string quoted(std::string_view text);

}  // namespace vaxo::tools::protoc_gen
