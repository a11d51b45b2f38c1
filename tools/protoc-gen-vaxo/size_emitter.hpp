#pragma once
// computeSerializedSize(): the bytes of the present fields, each nested
// message measured on the way so that its cached size is ready for the
// writers. Fixed-size scalars are counted by presence alone, and a message
// with every field present (a full feedback or info reply) skips the
// presence tests, since those are the sizes measured most often.

#include "emit_support.hpp"
#include "message_model.hpp"

namespace vaxo::tools::protoc_gen {

// The function body, between its braces.
void emitComputeSizeBody(Writer& w, const MessageModel& model);

}  // namespace vaxo::tools::protoc_gen
