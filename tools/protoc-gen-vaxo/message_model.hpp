#pragma once
// The model every emitter works from: one message's fields in presence
// order, each with its kind, presence bit and tags and the variables that
// the emitters substitute (names, masks, tag bytes, types). Built from the
// descriptor alone, so that the header and every operation in the source
// agree on each name and number; also where a schema the pattern cannot
// express is refused.

#include <google/protobuf/descriptor.h>

#include <cstdint>
#include <vector>

#include "emit_support.hpp"
#include "field_kinds.hpp"

namespace vaxo::tools::protoc_gen {

// One field as the emitters see it: its descriptor and the row of its type,
// its presence bit, the tags it is written and read with, and the variables
// ($name$, $member$, $mask$, $tag$, $type$ and the others) that every piece
// of generated text about it substitutes.
struct FieldModel {
  const pb::FieldDescriptor* descriptor = nullptr;
  const FieldKind* kind = nullptr;
  int bit = 0;
  bool repeated = false;
  bool packed = false;
  // The tag the writer uses, and the other form a reader accepts (0: none).
  std::uint32_t tag = 0;
  std::uint32_t alternateTag = 0;
  int tagSize = 0;
  Vars vars;

  bool isScalar() const { return !repeated && kind->storage == Storage::kScalar; }
  bool isEnum() const { return descriptor->type() == pb::FieldDescriptor::TYPE_ENUM; }
  bool isMessage() const { return kind->storage == Storage::kMessage; }
  bool isPrimitiveRepeated() const { return repeated && kind->storage == Storage::kScalar; }
};

// One message: its fields in presence (declaration) order, and whether its
// equality needs the source file's float or double comparison, which treats
// every NaN as one value.
struct MessageModel {
  const pb::Descriptor* descriptor = nullptr;
  std::vector<FieldModel> fields;
  bool usesFloatEquality = false;
  bool usesDoubleEquality = false;
};

// The model of one field; bit is its presence bit, its index in declaration order.
FieldModel buildField(const pb::FieldDescriptor& field, int bit);
// The model of one message (not an enum holder), its accessor names checked
// for collisions.
MessageModel buildMessage(const pb::Descriptor& message);

}  // namespace vaxo::tools::protoc_gen
