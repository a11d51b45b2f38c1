#pragma once
// Enums: in the header a class of constants (number and declared name) with
// forNumber and a stateless converter, in the source the converter's
// definitions. A class instead of a C++ enum because fields hold the wire
// number, which may be one the schema does not declare, and the JSON writer
// needs the names.

#include <google/protobuf/descriptor.h>

#include "emit_support.hpp"

namespace vaxo::tools::protoc_gen {

void emitEnumDeclaration(Writer& w, const pb::EnumDescriptor& enumType);
void emitEnumDefinitions(Writer& w, const pb::EnumDescriptor& enumType);

}  // namespace vaxo::tools::protoc_gen
