#pragma once
// The source file's definitions of a message's class, its nested classes
// first: the factory, construction and copy, equality, clear, copy and
// merge, and the operations whose bodies the size, parse, write and JSON
// emitters write. Each message's model is built once here and handed to all
// of them, so that they agree on every field.

#include <google/protobuf/descriptor.h>

#include "emit_support.hpp"

namespace vaxo::tools::protoc_gen {

// The definitions of a message, of its nested enums and messages, or of an
// enum holder's enums.
void emitNestedDefinitions(Writer& w, const pb::Descriptor& message);

}  // namespace vaxo::tools::protoc_gen
