#pragma once
// The header's classes: each message with its nested enums and messages, its
// factory, its FieldNames, the declarations of its operations, the inline
// accessors of every field and the members. A message holds its children by
// value, so within each scope the classes are declared in an order that
// completes every type before a sibling uses it.

#include <google/protobuf/descriptor.h>

#include <vector>

#include "emit_support.hpp"

namespace vaxo::tools::protoc_gen {

// The file's top-level messages in declaration order.
std::vector<const pb::Descriptor*> topLevelMessages(const pb::FileDescriptor& file);
// A message's class, or the class of an enum holder.
void emitMessageOrHolder(Writer& w, const pb::Descriptor& message);

}  // namespace vaxo::tools::protoc_gen
