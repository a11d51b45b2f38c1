#pragma once
// writeTo(JsonSink&): one object with a field writer per present field in
// presence order. The JSON sink owns the text rules (keys, number forms,
// escapes), so each field is one call that passes its FieldName, and an
// enum field its converter for the constant's name.

#include "emit_support.hpp"
#include "message_model.hpp"

namespace vaxo::tools::protoc_gen {

// The function body, between its braces.
void emitJsonWriteBody(Writer& w, const MessageModel& model);

}  // namespace vaxo::tools::protoc_gen
