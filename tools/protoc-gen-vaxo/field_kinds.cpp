/*
 * Holds the table that maps a schema field type to the C++ types and runtime operation names
 * pasted into generated code, and looks up a row by type. Rows are filled by position in the order
 * of FieldKind's members, and many neighbouring columns are plain strings, so two swapped entries
 * still compile here and show up only in the generated text. A null entry marks something the row
 * does not offer. The model builder fetches a field's row once and keeps the pointer, and the
 * emitters then read types, sizes and operation names through it.
 */
#include "field_kinds.hpp"

#include <array>

namespace vaxo::tools::protoc_gen {

namespace {

using Type = google::protobuf::FieldDescriptor::Type;

// clang-format off
constexpr std::array<FieldKind, 15> kKinds = {{
  // type                storage            cppType          wt  op         fixed wireParam        jsonWriter      jsonParam
  //   container                 element          repeatedOp  packedWriter                  repeatedSize                     jsonRepeatedWriter
  {Type::TYPE_DOUBLE,   Storage::kScalar,  "double",        1, "Double",  8, "double",        "writeDouble",  "double",
     "wirelet::RepeatedDouble", "double",        "Double",   "writePackedDoubleNoTag",     nullptr,                         "writeRepeatedDouble"},
  {Type::TYPE_FLOAT,    Storage::kScalar,  "float",         5, "Float",   4, "float",         "writeFloat",   "float",
     "wirelet::RepeatedFloat",  "float",         "Float",    "writePackedFloatNoTag",      nullptr,                         "writeRepeatedFloat"},
  {Type::TYPE_INT32,    Storage::kScalar,  "std::int32_t",  0, "Int32",   0, "std::int32_t",  "writeInt32",   "std::int32_t",
     "wirelet::RepeatedInt",    "std::int32_t",  "Int32",    "writePackedInt32NoTag",      "computeRepeatedInt32SizeNoTag", "writeRepeatedInt32"},
  {Type::TYPE_UINT32,   Storage::kScalar,  "std::uint32_t", 0, "UInt32",  0, "std::uint32_t", "writeUInt32",  "std::uint32_t",
     nullptr,                   nullptr,         nullptr,    nullptr,                      nullptr,                         nullptr},
  {Type::TYPE_INT64,    Storage::kScalar,  "std::int64_t",  0, "Int64",   0, "std::int64_t",  "writeInt64",   "std::int64_t",
     "wirelet::RepeatedLong",   "std::int64_t",  "Int64",    "writePackedInt64NoTag",      "computeRepeatedInt64SizeNoTag", "writeRepeatedInt64"},
  {Type::TYPE_UINT64,   Storage::kScalar,  "std::uint64_t", 0, "UInt64",  0, "std::uint64_t", "writeUInt64",  "std::uint64_t",
     "wirelet::RepeatedLong",   "std::int64_t",  "UInt64",   "writePackedUInt64NoTag",     "computeRepeatedUInt64SizeNoTag", "writeRepeatedUInt64"},
  {Type::TYPE_SINT64,   Storage::kScalar,  "std::int64_t",  0, "SInt64",  0, "std::int64_t",  "writeSInt64",  "std::int64_t",
     nullptr,                   nullptr,         nullptr,    nullptr,                      nullptr,                         nullptr},
  {Type::TYPE_FIXED32,  Storage::kScalar,  "std::uint32_t", 5, "Fixed32", 4, "std::uint32_t", "writeFixed32", "std::uint32_t",
     "wirelet::RepeatedInt",    "std::int32_t",  "Fixed32",  "writePackedFixed32NoTag",    nullptr,                         "writeRepeatedFixed32"},
  {Type::TYPE_SFIXED32, Storage::kScalar,  "std::int32_t",  5, "Fixed32", 4, "std::uint32_t", "writeInt32",   "std::int32_t",
     "wirelet::RepeatedInt",    "std::int32_t",  "Fixed32",  "writePackedFixed32NoTag",    nullptr,                         "writeRepeatedInt32"},
  {Type::TYPE_FIXED64,  Storage::kScalar,  "std::uint64_t", 1, "Fixed64", 8, "std::uint64_t", "writeFixed64", "std::uint64_t",
     "wirelet::RepeatedLong",   "std::int64_t",  "Fixed64",  "writePackedFixed64NoTag",    nullptr,                         "writeRepeatedFixed64"},
  {Type::TYPE_BOOL,     Storage::kScalar,  "bool",          0, "Bool",    1, "bool",          "writeBool",    "bool",
     nullptr,                   nullptr,         nullptr,    nullptr,                      nullptr,                         nullptr},
  {Type::TYPE_ENUM,     Storage::kScalar,  "std::int32_t",  0, "Enum",    0, "std::int32_t",  "writeEnum",    "std::int32_t",
     "wirelet::RepeatedEnum",   "std::int32_t",  "Enum",     "writePackedEnumNoTag",       "computeRepeatedEnumSizeNoTag",  "writeRepeatedEnum"},
  {Type::TYPE_STRING,   Storage::kString,  nullptr,         2, "String",  0, nullptr,         "writeString",  nullptr,
     "wirelet::RepeatedString", nullptr,         "String",   nullptr,                      "computeRepeatedStringSizeNoTag", "writeRepeatedString"},
  {Type::TYPE_BYTES,    Storage::kBytes,   nullptr,         2, "Bytes",   0, nullptr,         "writeBytes",   nullptr,
     "wirelet::RepeatedBytes",  nullptr,         "Bytes",    nullptr,                      "computeRepeatedBytesSizeNoTag", "writeRepeatedBytes"},
  {Type::TYPE_MESSAGE,  Storage::kMessage, nullptr,         2, "Message", 0, nullptr,         "writeMessage", nullptr,
     "wirelet::RepeatedMessage", nullptr,        "Message",  nullptr,                      "computeRepeatedMessageSizeNoTag", "writeRepeatedMessage"},
}};
// clang-format on

}  // namespace

// The pointer refers to a constant table with static lifetime, so a caller may keep it, as
// FieldModel does, and must not free it. sint32, sfixed64 and group have no row; buildField turns
// their null result into a SchemaError that names the field.
const FieldKind* findKind(Type type) {
  // The search compares types and does not depend on row order. The array's length is written out,
  // so a new row also needs a larger count, or the extra initializer is rejected.
  for (const FieldKind& kind : kKinds) {
    // For TYPE_SFIXED32 this is the row with member type std::int32_t, operation Fixed32 and wire
    // type 5, so the parser emits static_cast<std::int32_t>(input.readFixed32()), and with a
    // one-byte tag the field adds 1 + 4 = 5 bytes to the size.
    if (kind.type == type) return &kind;
  }
  // A row that is found does not promise a repeated form: uint32, sint64 and bool have a null
  // container, which buildField tests separately.
  return nullptr;
}

}  // namespace vaxo::tools::protoc_gen
