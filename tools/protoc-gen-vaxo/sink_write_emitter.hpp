#pragma once
// writeFieldsTo(ProtoSink&), the writer through the sink: taken when the
// message was not measured or the sink's region has less room than its size,
// so every write goes through one of the sink's checked writes and the sink
// reports exactly where it ran out of space. See run_layout.hpp for the runs.

#include "emit_support.hpp"
#include "message_model.hpp"

namespace vaxo::tools::protoc_gen {

// The function body, between its braces.
void emitWriteFieldsTo(Writer& w, const MessageModel& model);

}  // namespace vaxo::tools::protoc_gen
