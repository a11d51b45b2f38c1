#pragma once
// How each schema field type maps onto the message runtime: the member type,
// the reader, writer, size and JSON operations, and the container of the
// repeated form. Adding a field type to the protocol means adding a row here;
// the message emitter has no per-type branches beyond what these rows say.

#include <google/protobuf/descriptor.h>

namespace vaxo::tools::protoc_gen {

enum class Storage {
  kScalar,   // a value member
  kString,   // wirelet::Utf8String
  kBytes,    // wirelet::RepeatedByte
  kMessage,  // an owned child message
};

struct FieldKind {
  google::protobuf::FieldDescriptor::Type type;
  Storage storage;
  // Member type of a singular scalar; accessor value type.
  const char* cppType;
  int wireType;
  // Suffix of the runtime's operations: read<Op>(), write<Op>NoTag(), compute<Op>SizeNoTag().
  const char* op;
  // Bytes of a fixed-width value; 0 for varints and length-delimited values.
  int fixedSize;
  // Parameter type of write<Op>NoTag/compute<Op>SizeNoTag (the value is cast to it).
  const char* wireParam;
  // The JSON field writer and the type of its value parameter.
  const char* jsonWriter;
  const char* jsonParam;

  // Repeated form; container == nullptr: not available.
  const char* container;
  // Element type of the container's storage (primitive containers).
  const char* elementType;
  // Suffix of readRepeated<Op>(container, tag) and readPacked<Op>(container).
  const char* repeatedOp;
  // writePacked<Op>NoTag(container) when the runtime has it; nullptr: length and elements written here.
  const char* packedWriter;
  // computeRepeated<Op>SizeNoTag(container) for varint and object elements.
  const char* repeatedSize;
  const char* jsonRepeatedWriter;
};

// The row of a field's type; nullptr when the generator does not support it.
const FieldKind* findKind(google::protobuf::FieldDescriptor::Type type);

}  // namespace vaxo::tools::protoc_gen
