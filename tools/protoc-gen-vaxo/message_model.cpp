#include "message_model.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "names.hpp"
#include "options.hpp"
#include "protocol/protos/run_limits.hpp"

namespace vaxo::tools::protoc_gen {

namespace {

template <class T>
std::string shortest(T value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  std::string out(text, result.ptr);
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

template <class T>
std::string floatLiteral(T value, const char* type, const char* suffix) {
  if (std::isnan(value)) return std::string("std::numeric_limits<") + type + ">::quiet_NaN()";
  if (std::isinf(value)) {
    return std::string(value < 0 ? "-" : "") + "std::numeric_limits<" + type + ">::infinity()";
  }
  return shortest(value) + suffix;
}

std::string defaultValue(const pb::FieldDescriptor& field) {
  switch (field.cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_DOUBLE: return floatLiteral(field.default_value_double(), "double", "");
    case pb::FieldDescriptor::CPPTYPE_FLOAT: return floatLiteral(field.default_value_float(), "float", "f");
    case pb::FieldDescriptor::CPPTYPE_INT32: {
      const std::int32_t value = field.default_value_int32();
      if (value == INT32_MIN) return "std::numeric_limits<std::int32_t>::min()";
      return std::to_string(value);
    }
    case pb::FieldDescriptor::CPPTYPE_UINT32: return std::to_string(field.default_value_uint32()) + "u";
    case pb::FieldDescriptor::CPPTYPE_INT64: {
      const std::int64_t value = field.default_value_int64();
      if (value == INT64_MIN) return "std::numeric_limits<std::int64_t>::min()";
      return std::to_string(value) + "LL";
    }
    case pb::FieldDescriptor::CPPTYPE_UINT64: return std::to_string(field.default_value_uint64()) + "ULL";
    case pb::FieldDescriptor::CPPTYPE_BOOL: return field.default_value_bool() ? "true" : "false";
    case pb::FieldDescriptor::CPPTYPE_ENUM:
      if (const auto unset = enumUnsetNumberOption(field)) return std::to_string(*unset);
      return std::to_string(field.default_value_enum()->number());
    case pb::FieldDescriptor::CPPTYPE_STRING:
      if (!field.default_value_string().empty()) {
        throw SchemaError(field.full_name() + ": text and bytes fields cannot declare a default");
      }
      return "";
    case pb::FieldDescriptor::CPPTYPE_MESSAGE: return "";
  }
  return "";
}

}  // namespace

FieldModel buildField(const pb::FieldDescriptor& field, int bit) {
  FieldModel model;
  model.descriptor = &field;
  model.bit = bit;
  model.kind = findKind(field.type());
  if (model.kind == nullptr) {
    throw SchemaError(field.full_name() + ": field type " + field.type_name() + " is not supported");
  }
  if (field.is_map() || field.type() == pb::FieldDescriptor::TYPE_GROUP) {
    throw SchemaError(field.full_name() + ": maps and groups are not supported");
  }
  if (field.real_containing_oneof() != nullptr) throw SchemaError(field.full_name() + ": oneof is not supported");
  model.repeated = field.is_repeated();
  if (model.repeated && model.kind->container == nullptr) {
    throw SchemaError(field.full_name() + ": repeated " + field.type_name() + " is not supported");
  }
  model.packed = model.repeated && field.is_packed();
  if (model.packed && model.kind->storage != Storage::kScalar) {
    throw SchemaError(field.full_name() + ": only numeric fields can be packed");
  }
  const int elementWireType = model.kind->wireType;
  if (model.isPrimitiveRepeated()) {
    const std::uint32_t packedTag = makeTag(field.number(), 2);
    const std::uint32_t plainTag = makeTag(field.number(), elementWireType);
    model.tag = model.packed ? packedTag : plainTag;
    model.alternateTag = model.packed ? plainTag : packedTag;
  } else {
    model.tag = makeTag(field.number(), elementWireType);
  }
  model.tagSize = varintSize(model.tag);

  const FieldKind& kind = *model.kind;
  Vars& v = model.vars;
  v["name"] = accessorBase(field);
  v["member"] = memberName(field);
  v["fname"] = "FieldNames::" + fieldNameConstant(field);
  v["fconst"] = fieldNameConstant(field);
  v["json"] = quoted(field.json_name());
  v["proto"] = quoted(field.name());
  v["mask"] = maskLiteral(bit);
  v["bit"] = std::to_string(bit);
  v["number"] = std::to_string(field.number());
  v["tag"] = std::to_string(model.tag);
  v["alttag"] = std::to_string(model.alternateTag);
  v["tagsize"] = std::to_string(model.tagSize);
  v["writetag"] = writeTagStatement(model.tag);
  v["op"] = kind.op;
  v["fixed"] = std::to_string(kind.fixedSize);
  v["jsonwriter"] = model.repeated ? kind.jsonRepeatedWriter : kind.jsonWriter;
  v["jsonparam"] = kind.jsonParam != nullptr ? kind.jsonParam : "";
  if (jsonSignedOption(field)) {
    if (field.type() != pb::FieldDescriptor::TYPE_UINT32 || model.repeated) {
      throw SchemaError(field.full_name() + ": json_signed applies to a singular uint32 field");
    }
    v["jsonwriter"] = "writeInt32";
    v["jsonparam"] = "std::int32_t";
  }
  v["default"] = defaultValue(field);
  v["schema"] = field.name();
  if (kind.cppType != nullptr) v["type"] = kind.cppType;
  if (field.type() == pb::FieldDescriptor::TYPE_MESSAGE) v["child"] = qualifiedName(*field.message_type());
  if (field.type() == pb::FieldDescriptor::TYPE_ENUM) v["enum"] = qualifiedName(*field.enum_type());
  if (model.repeated) {
    std::string container = kind.container;
    if (field.type() == pb::FieldDescriptor::TYPE_MESSAGE) container += "<" + v["child"] + ">";
    v["container"] = container;
    v["rop"] = kind.repeatedOp;
    if (kind.elementType != nullptr) v["elem"] = kind.elementType;
    if (kind.repeatedSize != nullptr) v["rsize"] = kind.repeatedSize;
    if (kind.packedWriter != nullptr) v["packedwriter"] = kind.packedWriter;
  }
  switch (kind.storage) {
    case Storage::kScalar: v["membertype"] = model.repeated ? v["container"] : std::string(kind.cppType); break;
    case Storage::kString: v["membertype"] = model.repeated ? v["container"] : "wirelet::Utf8String"; break;
    case Storage::kBytes: v["membertype"] = model.repeated ? v["container"] : "wirelet::RepeatedByte"; break;
    case Storage::kMessage: v["membertype"] = model.repeated ? v["container"] : v["child"]; break;
  }
  return model;
}

MessageModel buildMessage(const pb::Descriptor& message) {
  MessageModel model;
  model.descriptor = &message;
  if (message.field_count() > protocol::protos::kMaxFieldsPerMessage) {
    throw SchemaError(message.full_name() + ": more than 32 fields do not fit one presence word");
  }
  if (message.extension_range_count() > 0 || message.extension_count() > 0) {
    throw SchemaError(message.full_name() + ": extensions are not supported");
  }
  std::set<std::string> accessors;
  for (int i = 0; i < message.field_count(); ++i) {
    const pb::FieldDescriptor& field = *message.field(i);
    model.fields.push_back(buildField(field, i));
    FieldModel& built = model.fields.back();
    built.vars["class"] = message.name();
    if (field.type() == pb::FieldDescriptor::TYPE_ENUM) built.vars["enumname"] = field.enum_type()->name();
    if (field.type() == pb::FieldDescriptor::TYPE_MESSAGE) built.vars["childname"] = field.message_type()->name();
    if (!built.repeated && field.type() == pb::FieldDescriptor::TYPE_FLOAT) model.usesFloatEquality = true;
    if (!built.repeated && field.type() == pb::FieldDescriptor::TYPE_DOUBLE) model.usesDoubleEquality = true;
    // Accessor names must be unique in the class and must not hide the base's members.
    const std::string& name = built.vars.at("name");
    std::vector<std::string> names = {"has" + name, "get" + name, "clear" + name};
    if (!built.repeated) names.push_back("set" + name);
    if (!built.isScalar()) names.push_back("getMutable" + name);
    if (built.isPrimitiveRepeated()) names.push_back("add" + name);
    for (const std::string& accessor : names) {
      static const std::set<std::string> kReserved = {"getSerializedSize", "getCachedSize", "getPresenceBits",
                                                      "clearQuick", "getMutable", "has", "get", "set", "add"};
      if (kReserved.count(accessor) != 0 || !accessors.insert(accessor).second) {
        throw SchemaError(field.full_name() + ": accessor " + accessor +
                          " collides with another member; give the field a (vaxo.cpp_name)");
      }
    }
  }
  return model;
}

}  // namespace vaxo::tools::protoc_gen
