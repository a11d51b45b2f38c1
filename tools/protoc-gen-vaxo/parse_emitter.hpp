#pragma once
// mergeFrom(ProtoSource&): one switch over the tags with a case per field and
// one per alternate form (packed for unpacked and back). The cases follow
// ascending field numbers and each falls into the next when the next tag is
// the next field's, so input written in field-number order (ours and any
// other writer's) is read without a dispatch per field.

#include "emit_support.hpp"
#include "message_model.hpp"

namespace vaxo::tools::protoc_gen {

// The function body, between its braces.
void emitMergeFromBody(Writer& w, const MessageModel& model);

}  // namespace vaxo::tools::protoc_gen
