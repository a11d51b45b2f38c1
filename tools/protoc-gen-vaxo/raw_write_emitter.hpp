#pragma once
// writeRawTo(p, end), the writer through a cursor: taken when a measured
// message fits the region, so that runs of fields are stored in place under
// one room test each and nothing goes through the sink's per-value checks.
// Every store stays before end; a room test that fails, or a nested message
// that writes another count than it measured, is IllegalStateError through
// MessageInternals. See run_layout.hpp for the runs and their bounds.

#include "emit_support.hpp"
#include "message_model.hpp"

namespace vaxo::tools::protoc_gen {

// The function body, between its braces.
void emitRawWriteTo(Writer& w, const MessageModel& model);

}  // namespace vaxo::tools::protoc_gen
