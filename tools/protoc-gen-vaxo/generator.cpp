#include "generator.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/printer.h>
#include <google/protobuf/io/zero_copy_stream.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "field_kinds.hpp"
#include "names.hpp"
#include "options.hpp"

namespace vaxo::tools::protoc_gen {

namespace pb = google::protobuf;

namespace {

// A schema that the pattern cannot express; reported to protoc as the error.
class SchemaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Vars = std::map<std::string, std::string>;

Vars with(const Vars& base, const Vars& extra) {
  Vars all = base;
  for (const auto& [key, value] : extra) all[key] = value;
  return all;
}

// Printer with a set of variables that every Print sees.
class Writer {
 public:
  explicit Writer(pb::io::ZeroCopyOutputStream* output) : printer_(output, '$') {}
  void operator()(const char* text) { printer_.Print(vars_, text); }
  void operator()(const Vars& extra, const char* text) {
    Vars all = vars_;
    for (const auto& [key, value] : extra) all[key] = value;
    printer_.Print(all, text);
  }
  void set(const std::string& key, std::string value) { vars_[key] = std::move(value); }
  void indent() { printer_.Indent(); }
  void outdent() { printer_.Outdent(); }

 private:
  pb::io::Printer printer_;
  Vars vars_;
};

constexpr int kMaxFields = 32;

std::uint32_t makeTag(int number, int wireType) {
  return (static_cast<std::uint32_t>(number) << 3) | static_cast<std::uint32_t>(wireType);
}

int varintSize(std::uint32_t value) {
  int size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

std::string hex(std::uint32_t value, int digits) {
  std::string text(16, '\0');
  std::snprintf(text.data(), text.size(), "0x%0*X", digits, value);
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

// The tag written as raw bytes: one byte, or the two bytes as one
// little-endian 16-bit store, or (field numbers above 2047) as a varint.
std::string writeTagStatement(std::uint32_t tag) {
  const int size = varintSize(tag);
  if (size == 1) return "output.writeRawByte(" + hex(tag, 2) + ");";
  if (size == 2) {
    const std::uint32_t bytes = (tag & 0x7F) | 0x80 | ((tag >> 7) << 8);
    return "output.writeRawLittleEndian16(" + hex(bytes, 4) + ");";
  }
  return "output.writeUInt32NoTag(" + std::to_string(tag) + "u);";
}

std::string cast(const std::string& expression, const char* from, const char* to) {
  if (to == nullptr || from == nullptr || std::string(from) == to) return expression;
  return std::string("static_cast<") + to + ">(" + expression + ")";
}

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
    case pb::FieldDescriptor::CPPTYPE_ENUM: return std::to_string(field.default_value_enum()->number());
    case pb::FieldDescriptor::CPPTYPE_STRING:
      if (!field.default_value_string().empty()) {
        throw SchemaError(field.full_name() + ": text and bytes fields cannot declare a default");
      }
      return "";
    case pb::FieldDescriptor::CPPTYPE_MESSAGE: return "";
  }
  return "";
}

// ---------------------------------------------------------------------------
// The model of one message: its fields in presence order with everything the
// emitters substitute.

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

struct MessageModel {
  const pb::Descriptor* descriptor = nullptr;
  std::vector<FieldModel> fields;
  bool usesFloatEquality = false;
  bool usesDoubleEquality = false;
};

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
  if (message.field_count() > kMaxFields) {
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

// ---------------------------------------------------------------------------
// Declaration order inside one scope: a message holds its children by value,
// so every message type used by a sibling must be complete first.

const pb::Descriptor* siblingAncestor(const pb::Descriptor* type, const pb::Descriptor* scope,
                                      const pb::FileDescriptor& file) {
  if (type->file() != &file) return nullptr;
  while (type != nullptr && type->containing_type() != scope) type = type->containing_type();
  return type;
}

void collectUses(const pb::Descriptor& message, std::vector<const pb::Descriptor*>& uses) {
  for (int i = 0; i < message.field_count(); ++i) {
    const pb::FieldDescriptor& field = *message.field(i);
    if (field.type() == pb::FieldDescriptor::TYPE_MESSAGE) uses.push_back(field.message_type());
  }
  for (int i = 0; i < message.nested_type_count(); ++i) collectUses(*message.nested_type(i), uses);
}

std::vector<const pb::Descriptor*> orderScope(const std::vector<const pb::Descriptor*>& siblings,
                                              const pb::Descriptor* scope, const pb::FileDescriptor& file) {
  std::vector<const pb::Descriptor*> ordered;
  std::map<const pb::Descriptor*, int> state;  // 1 visiting, 2 done
  std::function<void(const pb::Descriptor*)> visit = [&](const pb::Descriptor* message) {
    int& mark = state[message];
    if (mark == 2) return;
    if (mark == 1) throw SchemaError(message->full_name() + ": messages contain each other");
    mark = 1;
    std::vector<const pb::Descriptor*> uses;
    collectUses(*message, uses);
    for (const pb::Descriptor* used : uses) {
      // A message can never hold itself or an enclosing message by value.
      for (const pb::Descriptor* outer = message; outer != nullptr; outer = outer->containing_type()) {
        if (used == outer) throw SchemaError(message->full_name() + ": a message cannot contain itself");
      }
      const pb::Descriptor* sibling = siblingAncestor(used, scope, file);
      if (sibling != nullptr && sibling != message &&
          std::find(siblings.begin(), siblings.end(), sibling) != siblings.end()) {
        visit(sibling);
      }
    }
    state[message] = 2;
    ordered.push_back(message);
  };
  for (const pb::Descriptor* sibling : siblings) visit(sibling);
  return ordered;
}

std::vector<const pb::Descriptor*> nestedMessages(const pb::Descriptor& message) {
  std::vector<const pb::Descriptor*> nested;
  for (int i = 0; i < message.nested_type_count(); ++i) nested.push_back(message.nested_type(i));
  return orderScope(nested, &message, *message.file());
}

// ---------------------------------------------------------------------------
// Enums.

bool isDense(const pb::EnumDescriptor& enumType) {
  for (int i = 0; i < enumType.value_count(); ++i) {
    if (enumType.value(i)->number() != i) return false;
  }
  return true;
}

void emitEnumDeclaration(Writer& w, const pb::EnumDescriptor& enumType) {
  std::set<std::string> names;
  for (int i = 0; i < enumType.value_count(); ++i) {
    const std::string& name = enumType.value(i)->name();
    if (name == "kValues" || name == "values" || name == "forNumber" || name == "converter" || isCppKeyword(name) ||
        name == enumType.name() + "Converter") {
      throw SchemaError(enumType.value(i)->full_name() + ": the name collides with a member of the enum class");
    }
    names.insert(name);
  }
  const Vars vars = {{"enum", enumType.name()}, {"count", std::to_string(enumType.value_count())}};
  w(vars,
    "// Constants of the enum $enum$: wire number and declared name. Fields hold\n"
    "// the number; forNumber and the converter turn it back into a constant.\n"
    "class $enum$ {\n"
    " public:\n");
  w.indent();
  w("static constexpr wirelet::ProtoEnum kValues[] = {\n");
  for (int i = 0; i < enumType.value_count(); ++i) {
    const pb::EnumValueDescriptor& value = *enumType.value(i);
    w({{"number", std::to_string(value.number())}, {"text", quoted(value.name())}}, "    {$number$, $text$},\n");
  }
  w("};\n");
  for (int i = 0; i < enumType.value_count(); ++i) {
    w({{"value", enumType.value(i)->name()}, {"index", std::to_string(i)}},
      "static constexpr const wirelet::ProtoEnum& $value$ = kValues[$index$];\n");
  }
  w(vars,
    "\n"
    "// The constant with this wire number, or nullptr when the enum declares none.\n"
    "static constexpr const wirelet::ProtoEnum* forNumber(std::int32_t number) noexcept {\n");
  if (isDense(enumType)) {
    w(vars,
      "  return static_cast<std::uint32_t>(number) < $count$u ? &kValues[static_cast<std::uint32_t>(number)] : "
      "nullptr;\n");
  } else {
    w("  switch (number) {\n");
    std::set<int> seen;
    for (int i = 0; i < enumType.value_count(); ++i) {
      const int number = enumType.value(i)->number();
      if (!seen.insert(number).second) continue;
      w({{"number", std::to_string(number)}, {"index", std::to_string(i)}},
        "    case $number$: return &kValues[$index$];\n");
    }
    w("    default: return nullptr;\n"
      "  }\n");
  }
  w(vars,
    "}\n"
    "static constexpr std::span<const wirelet::ProtoEnum> values() noexcept { return kValues; }\n"
    "\n"
    "// The stateless converter of $enum$, shared by every message and thread.\n"
    "class $enum$Converter final : public wirelet::ProtoEnum::EnumConverter {\n"
    " public:\n"
    "  static const $enum$Converter INSTANCE;\n"
    "  const wirelet::ProtoEnum* forNumber(std::int32_t number) const noexcept override;\n"
    "  const wirelet::ProtoEnum* forName(std::string_view name) const noexcept override;\n"
    "};\n"
    "static const wirelet::ProtoEnum::EnumConverter& converter() noexcept { return $enum$Converter::INSTANCE; }\n"
    "\n"
    "$enum$() = delete;\n");
  w.outdent();
  w("};\n\n");
}

void emitEnumDefinitions(Writer& w, const pb::EnumDescriptor& enumType) {
  const Vars vars = {{"scope", relativeName(enumType)}, {"enum", enumType.name()}};
  w(vars,
    "constinit const $scope$::$enum$Converter $scope$::$enum$Converter::INSTANCE{};\n"
    "\n"
    "const wirelet::ProtoEnum* $scope$::$enum$Converter::forNumber(std::int32_t number) const noexcept {\n"
    "  return $scope$::forNumber(number);\n"
    "}\n"
    "\n"
    "const wirelet::ProtoEnum* $scope$::$enum$Converter::forName(std::string_view name) const noexcept {\n"
    "  for (const wirelet::ProtoEnum& constant : kValues) {\n"
    "    if (constant.getName() == name) return &constant;\n"
    "  }\n"
    "  return nullptr;\n"
    "}\n"
    "\n");
}

// ---------------------------------------------------------------------------
// Messages: the class declaration with its inline accessors.

// The accessors that every kind but a singular scalar shares: the mutable
// access that marks the field present, the setter that copies a value in,
// and the clear that empties the member.
void emitGetMutable(Writer& w, const FieldModel& f, const std::string& type) {
  w(with(f.vars, {{"t", type}}),
    "$t$& getMutable$name$() noexcept {\n"
    "  presenceBits_ |= $mask$;\n"
    "  return $member$;\n"
    "}\n");
}

void emitCopySetter(Writer& w, const FieldModel& f, const std::string& parameter) {
  w(with(f.vars, {{"t", parameter}}),
    "$class$& set$name$($t$ value) {\n"
    "  $member$.copyFrom(value);\n"
    "  presenceBits_ |= $mask$;\n"
    "  return *this;\n"
    "}\n");
}

void emitClear(Writer& w, const FieldModel& f, bool isNoexcept) {
  w(with(f.vars, {{"noexcept", isNoexcept ? " noexcept" : ""}}),
    "$class$& clear$name$()$noexcept$ {\n"
    "  presenceBits_ &= ~$mask$;\n"
    "  $member$.clear();\n"
    "  return *this;\n"
    "}\n");
}

void emitAccessors(Writer& w, const FieldModel& f) {
  const Vars& v = f.vars;
  w(v,
    "// $schema$ = $number$\n"
    "bool has$name$() const noexcept { return (presenceBits_ & $mask$) != 0; }\n");
  if (f.repeated) {
    w(v, "const $container$& get$name$() const noexcept { return $member$; }\n");
    emitGetMutable(w, f, v.at("container"));
    emitClear(w, f, false);
    if (f.kind->storage == Storage::kScalar) {
      if (f.isEnum()) {
        w(v,
          "$class$& add$name$(std::int32_t number) {\n"
          "  presenceBits_ |= $mask$;\n"
          "  $member$.addValue(number);\n"
          "  return *this;\n"
          "}\n");
      } else {
        w(v,
          "$class$& add$name$($type$ value) {\n"
          "  presenceBits_ |= $mask$;\n");
        w(with(f.vars, {{"value", cast("value", f.kind->cppType, f.kind->elementType)}}), "  $member$.add($value$);\n");
        w(v,
          "  return *this;\n"
          "}\n");
      }
    }
    return;
  }
  switch (f.kind->storage) {
    case Storage::kScalar:
      w(v,
        "$type$ get$name$() const noexcept { return $member$; }\n"
        "$class$& set$name$($type$ value) noexcept {\n"
        "  $member$ = value;\n"
        "  presenceBits_ |= $mask$;\n"
        "  return *this;\n"
        "}\n");
      if (f.isEnum()) {
        w(v,
          "$class$& set$name$(const wirelet::ProtoEnum& value) noexcept { return set$name$(value.getNumber()); }\n");
      }
      w(v,
        "$class$& clear$name$() noexcept {\n"
        "  presenceBits_ &= ~$mask$;\n"
        "  $member$ = $default$;\n"
        "  return *this;\n"
        "}\n");
      break;
    case Storage::kString:
      w(v, "const wirelet::Utf8String& get$name$() const noexcept { return $member$; }\n");
      emitGetMutable(w, f, "wirelet::Utf8String");
      emitCopySetter(w, f, "std::string_view");
      emitCopySetter(w, f, "const wirelet::Utf8String&");
      emitClear(w, f, true);
      break;
    case Storage::kBytes:
      w(v, "const wirelet::RepeatedByte& get$name$() const noexcept { return $member$; }\n");
      emitGetMutable(w, f, "wirelet::RepeatedByte");
      emitCopySetter(w, f, "std::span<const std::byte>");
      emitClear(w, f, true);
      break;
    case Storage::kMessage:
      w(v,
        "// Read only; getMutable$name$ marks the field present.\n"
        "const $child$& get$name$() const noexcept { return $member$; }\n");
      emitGetMutable(w, f, v.at("child"));
      emitCopySetter(w, f, "const " + v.at("child") + "&");
      w("// Also clears the child, so its values cannot come back with the next merge.\n");
      emitClear(w, f, false);
      break;
  }
}

void emitMember(Writer& w, const FieldModel& f) {
  const Vars& v = f.vars;
  if (f.repeated && f.isEnum()) {
    w(v, "$container$ $member${$enum$::$enumname$Converter::INSTANCE};\n");
  } else if (f.repeated && f.isMessage()) {
    w(v, "wirelet::RepeatedMessage<$child$> $member$;\n");
  } else if (f.isScalar()) {
    w(v, "$type$ $member$ = $default$;\n");
  } else {
    w(v, "$membertype$ $member$;\n");
  }
}

void emitMessageDeclaration(Writer& w, const MessageModel& model);

void emitEnumHolder(Writer& w, const pb::Descriptor& message) {
  if (message.field_count() != 0 || message.nested_type_count() != 0) {
    throw SchemaError(message.full_name() + ": an enum holder declares enums only");
  }
  w({{"class", message.name()}},
    "// Holder of enums only: no message of this type travels.\n"
    "class $class$ {\n"
    " public:\n");
  w.indent();
  for (int i = 0; i < message.enum_type_count(); ++i) emitEnumDeclaration(w, *message.enum_type(i));
  w({{"class", message.name()}}, "$class$() = delete;\n");
  w.outdent();
  w("};\n\n");
}

void emitMessageOrHolder(Writer& w, const pb::Descriptor& message) {
  if (isEnumHolder(message)) {
    emitEnumHolder(w, message);
  } else {
    emitMessageDeclaration(w, buildMessage(message));
  }
}

void emitMessageDeclaration(Writer& w, const MessageModel& model) {
  const pb::Descriptor& message = *model.descriptor;
  const Vars cls = {{"class", message.name()}, {"full", message.full_name()}};
  w(cls,
    "// Message $full$.\n"
    "class $class$ final : public wirelet::ProtoMessage {\n"
    " public:\n");
  w.indent();
  for (int i = 0; i < message.enum_type_count(); ++i) emitEnumDeclaration(w, *message.enum_type(i));
  for (const pb::Descriptor* nested : nestedMessages(message)) emitMessageOrHolder(w, *nested);

  w(cls,
    "// Makes new $class$ messages, each with its whole tree. Stateless.\n"
    "class $class$Factory final {\n"
    " public:\n"
    "  static const $class$Factory INSTANCE;\n"
    "  static std::array<const $class$Factory*, 1> values() noexcept { return {&INSTANCE}; }\n"
    "  std::unique_ptr<$class$> create() const;\n"
    "};\n"
    "\n"
    "// JSON key and schema name of every field.\n"
    "struct FieldNames {\n");
  for (const FieldModel& f : model.fields) {
    w(f.vars, "  static constexpr wirelet::FieldName $fconst${$json$, $proto$};\n");
  }
  w(cls,
    "};\n"
    "\n"
    "$class$();\n"
    "$class$(const $class$& other);\n"
    "$class$& operator=(const $class$& other);\n"
    "~$class$() override;\n"
    "static std::unique_ptr<$class$> newInstance() { return std::make_unique<$class$>(); }\n"
    "\n"
    "std::unique_ptr<wirelet::ProtoMessage> clone() const override;\n"
    "bool equals(const wirelet::ProtoMessage& other) const override;\n"
    "bool equals(const $class$& other) const;\n"
    "$class$& clear() override;\n"
    "$class$& clearQuick() override;\n"
    "std::int32_t computeSerializedSize() const override;\n"
    "$class$& copyFrom(const wirelet::ProtoMessage& other) override;\n"
    "$class$& copyFrom(const $class$& other);\n"
    "$class$& mergeFrom(wirelet::ProtoSource& input) override;\n"
    "$class$& mergeFrom(const $class$& other);\n"
    "void writeTo(wirelet::JsonSink& output) const override;\n"
    "\n");
  for (const FieldModel& f : model.fields) emitAccessors(w, f);
  w.outdent();
  w(cls,
    "\n"
    " protected:\n"
    "  friend class ::vaxo::protocol::protos::MessageInternals;\n"
    "  // Trusts the cached sizes of the nested messages: callers encode through\n"
    "  // a codec that measures the outermost message first. A measured message\n"
    "  // that fits goes through the cursor writer, else field by field through\n"
    "  // the sink, which reports where it ran out of space.\n"
    "  void writeTo(wirelet::ProtoSink& output) const override;\n"
    "  // The same bytes through a cursor, never past end; IllegalStateError\n"
    "  // when the room or a nested message's count is not what was measured.\n"
    "  std::byte* writeRawTo(std::byte* p, std::byte* end) const;\n"
    "\n"
    " private:\n"
    "  void writeFieldsTo(wirelet::ProtoSink& output) const;\n");
  w.indent();
  for (const FieldModel& f : model.fields) emitMember(w, f);
  w.outdent();
  w("};\n\n");
}

// ---------------------------------------------------------------------------
// Messages: the operations in the source file.

// next: the tag of the field that follows in number order, 0 after the last.
void emitParseCase(Writer& w, const FieldModel& f, bool alternate, std::uint32_t next) {
  const Vars& v = f.vars;
  w(with(f.vars, {{"t", alternate ? v.at("alttag") : v.at("tag")}}), "case $t$: {\n");
  w.indent();
  // The tag after the field: the repeated runs read it themselves.
  bool readsNextTag = false;
  if (f.repeated) {
    const bool packedBlock = f.isPrimitiveRepeated() && (alternate != f.packed);
    // Presence first: a run that fails half way must still be cleared by the owner's clear().
    w(v, "presenceBits_ |= $mask$;\n");
    if (packedBlock) {
      w(v, "input.readPacked$rop$($member$);\n");
    } else {
      w(v, "tag = input.readRepeated$rop$($member$, tag);\n");
      readsNextTag = true;
    }
  } else {
    switch (f.kind->storage) {
      case Storage::kScalar:
        if (f.isEnum()) {
          w(v,
            "const std::int32_t value = input.readEnum();\n"
            "if ($enum$::forNumber(value) != nullptr) {\n"
            "  $member$ = value;\n"
            "  presenceBits_ |= $mask$;\n"
            "}\n");
        } else {
          w(v, "$member$ = static_cast<$type$>(input.read$op$());\n");
          w(v, "presenceBits_ |= $mask$;\n");
        }
        break;
      case Storage::kString:
        w(v,
          "input.readString($member$);\n"
          "presenceBits_ |= $mask$;\n");
        break;
      case Storage::kBytes:
        w(v,
          "input.readBytes($member$);\n"
          "presenceBits_ |= $mask$;\n");
        break;
      case Storage::kMessage:
        // Presence first: a child that fails half way must still be cleared by the owner's clear().
        w(v,
          "presenceBits_ |= $mask$;\n"
          "input.readMessage($member$);\n");
        break;
    }
  }
  w.outdent();
  w("}\n");
  w.indent();
  if (alternate) {
    if (!readsNextTag) w("tag = input.readTag();\n");
    w("break;\n");
  } else if (readsNextTag || next == 0 || next >= (1u << 14)) {
    if (!readsNextTag) w("tag = input.readTag();\n");
    w(with(f.vars, {{"next", std::to_string(next)}}),
      "if (tag != $next$) break;\n"
      "[[fallthrough]];\n");
  } else {
    // The next field in number order is matched on its bytes, without
    // decoding its tag; anything else is decoded and dispatched.
    w(with(f.vars, {{"next", std::to_string(next)}}),
      "if (input.skipTag($next$)) {\n"
      "  tag = $next$;\n"
      "} else [[unlikely]] {\n"
      "  tag = input.readTag();\n"
      "  if (tag != $next$) break;\n"
      "}\n"
      "[[fallthrough]];\n");
  }
  w.outdent();
}

bool isPatched(const FieldModel& f);
MessageModel buildMessage(const pb::Descriptor& message);
void emitSizeTerm(Writer& w, const FieldModel& f, bool present = false);

// A patched message is never longer than 127 bytes: one length byte. One
// of scalars only with every field present (a pin of a bank) is measured
// here, through its getters, without a call per child.
void emitPatchedSizeTerm(Writer& w, const FieldModel& f) {
  const MessageModel child = buildMessage(*f.descriptor->message_type());
  bool leaf = !child.fields.empty();
  std::uint32_t all = 0;
  int fixed = 0;
  for (const FieldModel& field : child.fields) {
    leaf = leaf && field.isScalar() && !field.repeated;
    all |= 1u << field.bit;
    if (field.isScalar() && field.kind->fixedSize > 0) fixed += field.tagSize + field.kind->fixedSize;
  }
  const std::string measure =
      "size += $tagsize$ + 1 + ::vaxo::protocol::protos::MessageInternals::measure($member$);\n";
  if (!leaf) {
    w(f.vars, measure.c_str());
    return;
  }
  w(with(f.vars, {{"all", hex(all, 8)}, {"fixed", std::to_string(fixed)}}),
    "if (static_cast<std::uint32_t>($member$.getPresenceBits()) == $all$u) [[likely]] {\n"
    "  const std::int32_t start = size + $tagsize$ + 1;\n"
    "  size = start + $fixed$;\n");
  w.indent();
  for (const FieldModel& field : child.fields) {
    if (field.kind->fixedSize > 0) continue;
    FieldModel read = field;
    read.vars["member"] = f.vars.at("member") + ".get" + field.vars.at("name") + "()";
    emitSizeTerm(w, read, true);
  }
  w(f.vars, "setCachedSize($member$, size - start);\n");
  w.outdent();
  w("} else {\n");
  w(f.vars, ("  " + measure).c_str());
  w("}\n");
}

void emitSizeTerm(Writer& w, const FieldModel& f, bool present) {
  const Vars& v = f.vars;
  const FieldKind& kind = *f.kind;
  w(v, present ? "{\n" : "if ((bits & $mask$) != 0) {\n");
  w.indent();
  if (!f.repeated) {
    switch (kind.storage) {
      case Storage::kScalar:
        if (kind.fixedSize > 0) {
          w(with(f.vars, {{"n", std::to_string(f.tagSize + kind.fixedSize)}}), "size += $n$;\n");
        } else {
          w(with(f.vars, {{"value", cast(v.at("member"), kind.cppType, kind.wireParam)}}),
            "size += $tagsize$ + wirelet::ProtoSink::compute$op$SizeNoTag($value$);\n");
        }
        break;
      case Storage::kString: w(v, "size += $tagsize$ + wirelet::ProtoSink::computeStringSizeNoTag($member$);\n"); break;
      case Storage::kBytes: w(v, "size += $tagsize$ + wirelet::ProtoSink::computeBytesSizeNoTag($member$);\n"); break;
      case Storage::kMessage:
        if (isPatched(f)) {
          emitPatchedSizeTerm(w, f);
        } else {
          w(v,
            "const std::int32_t n = ::vaxo::protocol::protos::MessageInternals::measure($member$);\n"
            "size += $tagsize$ + wirelet::ProtoSink::computeUInt32SizeNoTag(static_cast<std::uint32_t>(n)) + n;\n");
        }
        break;
    }
  } else if (f.isPrimitiveRepeated()) {
    if (f.packed) {
      if (kind.fixedSize > 0) {
        w(v, "const std::int32_t dataSize = $fixed$ * $member$.length();\n");
      } else {
        w(v, "const std::int32_t dataSize = wirelet::ProtoSink::$rsize$($member$);\n");
      }
      w(v,
        "size += $tagsize$ + wirelet::ProtoSink::computeUInt32SizeNoTag(static_cast<std::uint32_t>(dataSize)) + "
        "dataSize;\n");
    } else if (kind.fixedSize > 0) {
      w(with(f.vars, {{"n", std::to_string(f.tagSize + kind.fixedSize)}}), "size += $n$ * $member$.length();\n");
    } else {
      w(v, "size += $tagsize$ * $member$.length() + wirelet::ProtoSink::$rsize$($member$);\n");
    }
  } else if (f.isMessage()) {
    w(v,
      "for (const auto& value : $member$) {\n"
      "  const std::int32_t n = ::vaxo::protocol::protos::MessageInternals::measure(value);\n"
      "  size += $tagsize$ + wirelet::ProtoSink::computeUInt32SizeNoTag(static_cast<std::uint32_t>(n)) + n;\n"
      "}\n");
  } else {
    w(v, "size += $tagsize$ * $member$.length() + wirelet::ProtoSink::$rsize$($member$);\n");
  }
  w.outdent();
  w("}\n");
}

// Writing. Both writers store runs of singular fields (scalars, and the tag
// and length of a nested message, a text or a bytes value) through a cursor
// without a room test each: one test admits the run's largest encoding.
//  - writeFieldsTo, the sink path: a run is assembled in a local buffer and
//    handed to the sink in one checked write before anything the sink
//    writes itself (a nested message's fields, a text's bytes, a repeated
//    field), so the sink reports exactly where it ran out of space;
//  - writeRawTo, the cursor path: a run is stored in place when the region
//    has room for its largest encoding, and near the end of the region it is
//    assembled in a local buffer and copied when it fits; everything else
//    tests its exact size.
constexpr int kMaxRun = 256;
// A cursor run's local buffer: MessageInternals::kMaxRun.
constexpr int kMaxRawRun = 240;

// The largest encoding of a singular scalar's value.
int maxValueSize(const FieldModel& f) {
  if (f.kind->fixedSize > 0) return f.kind->fixedSize;
  return f.descriptor->type() == pb::FieldDescriptor::TYPE_UINT32 ? 5 : 10;
}

// A varint store writes whole words (see wirelet::VarintStore): storing a
// run of values touches at most this many bytes past the run's largest
// encoding.
constexpr int kStoreReach = 3;

// A nested message of at most this many bytes is written in its parent's
// run: its length reserved as one byte and patched after its fields.
constexpr int kMaxPatched = 127;

// The largest encoding of a message of singular scalars and nested messages
// of that kind, each at most kMaxPatched bytes; -1 for any other message.
int boundedSize(const pb::Descriptor& message) {
  if (isEnumHolder(message)) return -1;
  int total = 0;
  for (int i = 0; i < message.field_count(); ++i) {
    const pb::FieldDescriptor& field = *message.field(i);
    if (field.is_repeated()) return -1;
    const FieldModel f = buildField(field, i);
    if (f.kind->storage == Storage::kScalar) {
      total += f.tagSize + maxValueSize(f);
    } else if (f.isMessage()) {
      const int child = boundedSize(*field.message_type());
      if (child < 0 || child > kMaxPatched) return -1;
      total += f.tagSize + 1 + child;
    } else {
      return -1;
    }
  }
  return total;
}

// A nested message written inside its parent's runs.
bool isPatched(const FieldModel& f) {
  if (f.repeated || !f.isMessage()) return false;
  const int size = boundedSize(*f.descriptor->message_type());
  return size >= 0 && size <= kMaxPatched;
}

// The tag's bytes as constants: a two-byte tag as one 16-bit store.
std::string storeTag(std::uint32_t tag, const std::string& c = "p") {
  if (varintSize(tag) == 2) {
    const std::uint32_t bytes = (tag & 0x7F) | 0x80 | ((tag >> 7) << 8);
    return "wirelet::ByteUtil::writeUnsafeLittleEndian16(" + c + ", " + hex(bytes, 4) + ");\n" + c + " += 2;\n";
  }
  std::string out;
  while (tag >= 0x80) {
    out += "*" + c + "++ = std::byte{" + hex((tag & 0x7F) | 0x80, 2) + "};\n";
    tag >>= 7;
  }
  return out + "*" + c + "++ = std::byte{" + hex(tag, 2) + "};\n";
}

std::string storeScalar(const FieldModel& f, const std::string& c = "p", std::string m = "") {
  if (m.empty()) m = f.vars.at("member");
  const std::string put64 = c + " = wirelet::VarintStore::store64(" + c + ", ";
  switch (f.descriptor->type()) {
    case pb::FieldDescriptor::TYPE_FLOAT: return "wirelet::ByteUtil::writeUnsafeFloat(" + c + ", " + m + ");\n" + c + " += 4;\n";
    case pb::FieldDescriptor::TYPE_DOUBLE:
      return "wirelet::ByteUtil::writeUnsafeDouble(" + c + ", " + m + ");\n" + c + " += 8;\n";
    case pb::FieldDescriptor::TYPE_FIXED32:
      return "wirelet::ByteUtil::writeUnsafeLittleEndian32(" + c + ", static_cast<std::uint32_t>(" + m + "));\n" + c +
             " += 4;\n";
    case pb::FieldDescriptor::TYPE_FIXED64:
      return "wirelet::ByteUtil::writeUnsafeLittleEndian64(" + c + ", static_cast<std::uint64_t>(" + m + "));\n" + c +
             " += 8;\n";
    case pb::FieldDescriptor::TYPE_BOOL: return "*" + c + "++ = " + m + " ? std::byte{1} : std::byte{0};\n";
    case pb::FieldDescriptor::TYPE_UINT32: return c + " = wirelet::VarintStore::store32(" + c + ", " + m + ");\n";
    case pb::FieldDescriptor::TYPE_INT32:
    case pb::FieldDescriptor::TYPE_ENUM:
      // A negative number is its 64-bit sign extension: ten bytes.
      return put64 + "static_cast<std::uint64_t>(std::int64_t{" + m + "}));\n";
    case pb::FieldDescriptor::TYPE_SINT64: return put64 + "wirelet::WireFormat::encodeZigZag64(" + m + "));\n";
    default: return put64 + "static_cast<std::uint64_t>(" + m + "));\n";
  }
}

void emitRepeatedWrite(Writer& w, const FieldModel& f) {
  const Vars& v = f.vars;
  const FieldKind& kind = *f.kind;
  w(v, "if ((bits & $mask$) != 0) {\n");
  w.indent();
  if (f.isPrimitiveRepeated()) {
    const std::string element = cast("value", kind.elementType, kind.wireParam);
    if (f.packed && kind.packedWriter != nullptr) {
      w(v, "$writetag$\noutput.$packedwriter$($member$);\n");
    } else if (f.packed) {
      w(with(f.vars, {{"value", element}}),
        "$writetag$\n"
        "output.writeUInt32NoTag(static_cast<std::uint32_t>(wirelet::ProtoSink::$rsize$($member$)));\n"
        "for (const $elem$ value : $member$.values()) output.write$op$NoTag($value$);\n");
    } else {
      w(with(f.vars, {{"value", element}}),
        "for (const $elem$ value : $member$.values()) {\n"
        "  $writetag$\n"
        "  output.write$op$NoTag($value$);\n"
        "}\n");
    }
  } else if (f.isMessage()) {
    w(v,
      "for (const auto& value : $member$) {\n"
      "  $writetag$\n"
      "  ::vaxo::protocol::protos::MessageInternals::writeNested(value, output);\n"
      "}\n");
  } else {
    w(v,
      "for (const auto& value : $member$) {\n"
      "  $writetag$\n"
      "  output.write$op$NoTag(value);\n"
      "}\n");
  }
  w.outdent();
  w("}\n");
}

// The largest encoding a singular field adds to a run: a nested message,
// text or bytes value its tag and length, a patched nested message all of it.
int runBytes(const FieldModel& f) {
  if (f.kind->storage == Storage::kScalar) return f.tagSize + maxValueSize(f);
  if (isPatched(f)) return f.tagSize + 1 + boundedSize(*f.descriptor->message_type());
  return f.tagSize + 5;
}

// A field that is not assembled in a run: tag and value through the sink.
// A fixed-size scalar still goes as one constant-size store (one room check).
void emitFieldWrite(Writer& w, const FieldModel& f) {
  if (f.repeated) {
    emitRepeatedWrite(w, f);
    return;
  }
  const Vars& v = f.vars;
  const FieldKind& kind = *f.kind;
  w(v, "if ((bits & $mask$) != 0) {\n");
  w.indent();
  switch (kind.storage) {
    case Storage::kScalar:
      if (kind.fixedSize > 0) {
        w(with(v, {{"n", std::to_string(f.tagSize + kind.fixedSize)}}),
          "std::byte field[$n$];\n"
          "std::byte* p = field;\n");
        w(v, (storeTag(f.tag) + storeScalar(f)).c_str());
        w("output.writeRawBytes(field);\n");
      } else {
        w(with(v, {{"value", cast(v.at("member"), kind.cppType, kind.wireParam)}}),
          "$writetag$\n"
          "output.write$op$NoTag($value$);\n");
      }
      break;
    case Storage::kString: w(v, "$writetag$\noutput.writeStringNoTag($member$);\n"); break;
    case Storage::kBytes: w(v, "$writetag$\noutput.writeBytesNoTag($member$);\n"); break;
    case Storage::kMessage:
      w(v, "$writetag$\n::vaxo::protocol::protos::MessageInternals::writeNested($member$, output);\n");
      break;
  }
  w.outdent();
  w("}\n");
}

void emitWriteFieldsTo(Writer& w, const MessageModel& model) {
  if (model.fields.empty()) {
    w("  (void)output;\n");
    return;
  }
  w("  const std::int32_t bits = presenceBits_;\n");
  // A message of singular scalars only (a leaf of the tree, the most
  // numerous kind): its largest encoding is known here, so all its fields
  // are assembled in one local buffer and handed to the sink in one write.
  int leaf = 0;
  for (const FieldModel& f : model.fields) {
    leaf = f.isScalar() && leaf >= 0 ? leaf + runBytes(f) : -1;
  }
  w.indent();
  if (leaf > 0 && leaf + kStoreReach <= kMaxRun) {
    w({{"n", std::to_string(leaf + kStoreReach)}},
      "std::byte buffer[$n$];\n"
      "std::byte* p = buffer;\n");
    for (const FieldModel& f : model.fields) {
      w(f.vars, "if ((bits & $mask$) != 0) {\n");
      w.indent();
      w(f.vars, (storeTag(f.tag) + storeScalar(f)).c_str());
      w.outdent();
      w("}\n");
    }
    w("output.writeRawBytes({buffer, static_cast<std::size_t>(p - buffer)});\n");
  } else {
    for (const FieldModel& f : model.fields) emitFieldWrite(w, f);
  }
  w.outdent();
}

// The cursor path, field kinds that are not in runs: each tests the room
// for its exact encoding, so it stores nothing past what it takes.
const char* const kInternals = "::vaxo::protocol::protos::MessageInternals::";

// A nested message's fields after its tag and length: the count it writes
// must be the length its parent wrote.
std::string rawNestedBody(const std::string& child, const std::string& size) {
  const std::string mi = kInternals;
  return "std::byte* const start = p;\n"
         "p = " + mi + "writeRaw(" + child + ", p, end);\n"
         "if (p - start != " + size + ") " + mi + "failChanged();\n";
}

// The bytes of a text or bytes value, as the span `value`.
std::string bytesOfValue(const FieldModel& f, const std::string& object) {
  return "const std::span<const std::byte> value = " + object +
         (f.kind->storage == Storage::kString ? ".bytes();\n" : ".asBytes();\n");
}

// Copies `value` to the cursor; the room for it has been tested.
constexpr const char* kCopyValue =
    "wirelet::ByteUtil::copyUnsafeBytes(p, value.data(), value.size());\n"
    "p += value.size();\n";

void emitRawRepeatedWrite(Writer& w, const FieldModel& f) {
  const Vars& v = f.vars;
  const FieldKind& kind = *f.kind;
  const std::string mi = kInternals;
  const std::string ts = std::to_string(f.tagSize);
  const std::string tag = storeTag(f.tag);
  w(v, "if ((bits & $mask$) != 0) {\n");
  w.indent();
  if (f.isPrimitiveRepeated()) {
    const std::string& elem = v.at("elem");
    FieldModel element = f;
    element.repeated = false;
    element.vars["member"] = "value";
    const std::string wide = elem == "std::int32_t" ? "static_cast<std::uint64_t>(std::int64_t{value})"
                                                    : "static_cast<std::uint64_t>(value)";
    if (f.packed) {
      if (kind.fixedSize > 0) {
        w(with(v, {{"n", std::to_string(kind.fixedSize)}}),
          "const auto count = static_cast<std::size_t>($member$.length());\n"
          "const std::size_t dataSize = $n$ * count;\n");
      } else {
        w(v, "const auto dataSize = static_cast<std::size_t>(wirelet::ProtoSink::$rsize$($member$));\n");
      }
      w((mi + "checkRoom(p, end, " + ts +
         " + static_cast<std::size_t>(wirelet::VarintStore::size64(dataSize)) + dataSize);\n" + tag +
         "p = wirelet::VarintStore::storeExact(p, dataSize);\n")
            .c_str());
      switch (f.descriptor->type()) {
        case pb::FieldDescriptor::TYPE_FLOAT: w(v, "wirelet::ByteUtil::writeUnsafeFloats(p, $member$.array(), count);\n"); break;
        case pb::FieldDescriptor::TYPE_DOUBLE:
          w(v, "wirelet::ByteUtil::writeUnsafeBytes(p, $member$.array(), dataSize);\n");
          break;
        case pb::FieldDescriptor::TYPE_FIXED32:
          w(v, "wirelet::ByteUtil::writeUnsafeLittleEndian32s(p, $member$.array(), count);\n");
          break;
        case pb::FieldDescriptor::TYPE_FIXED64:
          w(v, "wirelet::ByteUtil::writeUnsafeLittleEndian64s(p, $member$.array(), count);\n");
          break;
        default:
          w(v, ("for (const " + elem + " value : $member$.values()) p = wirelet::VarintStore::storeExact(p, " + wide +
                ");\n")
                   .c_str());
          break;
      }
      if (kind.fixedSize > 0) w("p += dataSize;\n");
    } else if (kind.fixedSize > 0) {
      // Every element takes the same bytes: one test for all of them.
      w(with(v, {{"n", std::to_string(f.tagSize + kind.fixedSize)}}),
        (mi + "checkRoom(p, end, $n$ * static_cast<std::size_t>($member$.length()));\n").c_str());
      w(v, ("for (const " + elem + " value : $member$.values()) {\n").c_str());
      w.indent();
      w(v, (tag + storeScalar(element)).c_str());
      w.outdent();
      w("}\n");
    } else {
      w(v, ("for (const " + elem + " value : $member$.values()) {\n").c_str());
      w.indent();
      w(("const std::uint64_t wide = " + wide + ";\n" + mi + "checkRoom(p, end, " + ts +
         " + static_cast<std::size_t>(wirelet::VarintStore::size64(wide)));\n" + tag +
         "p = wirelet::VarintStore::storeExact(p, wide);\n")
            .c_str());
      w.outdent();
      w("}\n");
    }
  } else if (f.isMessage()) {
    w(v, "for (const auto& element : $member$) {\n");
    w.indent();
    w(("const std::int32_t size = " + mi + "cachedSize(element);\n" + mi + "checkRoom(p, end, " + ts +
       " + static_cast<std::size_t>(wirelet::VarintStore::size32(static_cast<std::uint32_t>(size))));\n" + tag +
       "p = wirelet::VarintStore::storeExact(p, static_cast<std::uint32_t>(size));\n" +
       rawNestedBody("element", "size"))
          .c_str());
    w.outdent();
    w("}\n");
  } else {
    w(v, "for (const auto& element : $member$) {\n");
    w.indent();
    w((bytesOfValue(f, "element") + mi + "checkRoom(p, end, " + ts +
       " + static_cast<std::size_t>(wirelet::VarintStore::size64(value.size())) + value.size());\n" + tag +
       "p = wirelet::VarintStore::storeExact(p, value.size());\n" + kCopyValue)
          .c_str());
    w.outdent();
    w("}\n");
  }
  w.outdent();
  w("}\n");
}

// What a singular field stores inside a run: a scalar whole, a patched
// nested message whole, any other nested message, text or bytes value its
// tag and length. owner is empty for this message's own fields, else the
// expression of the patched child they belong to (read through its getters).
void emitRunItem(Writer& w, const FieldModel& f, const std::string& owner, const std::string& bits, int depth,
                 bool present = false) {
  const std::string value = owner.empty() ? f.vars.at("member") : owner + ".get" + f.vars.at("name") + "()";
  w(with(f.vars, {{"bits", bits}}), present ? "{\n" : "if (($bits$ & $mask$) != 0) {\n");
  w.indent();
  w(storeTag(f.tag, "q").c_str());
  if (isPatched(f)) {
    const MessageModel child = buildMessage(*f.descriptor->message_type());
    const std::string d = std::to_string(depth);
    w(("std::byte* const length" + d + " = q++;\n").c_str());
    if (child.fields.size() > 1) {
      // As in the parent's runs: no presence tests when all are present.
      std::uint32_t all = 0;
      for (const FieldModel& field : child.fields) all |= 1u << field.bit;
      w(with(f.vars, {{"d", d}, {"value", value}, {"all", hex(all, 8)}}),
        "const std::int32_t bits$d$ = $value$.getPresenceBits();\n"
        "if (static_cast<std::uint32_t>(bits$d$) == $all$u) [[likely]] {\n");
      w.indent();
      for (const FieldModel& field : child.fields) emitRunItem(w, field, value, "bits" + d, depth + 1, true);
      w.outdent();
      w("} else {\n");
      w.indent();
      for (const FieldModel& field : child.fields) emitRunItem(w, field, value, "bits" + d, depth + 1);
      w.outdent();
      w("}\n");
    } else if (!child.fields.empty()) {
      w(("const std::int32_t bits" + d + " = " + value + ".getPresenceBits();\n").c_str());
      for (const FieldModel& field : child.fields) emitRunItem(w, field, value, "bits" + d, depth + 1);
    }
    w(("*length" + d + " = static_cast<std::byte>(q - length" + d + " - 1);\n").c_str());
  } else {
    std::string item;
    switch (f.kind->storage) {
      case Storage::kScalar: item = storeScalar(f, "q", value); break;
      case Storage::kString:
        item = "q = wirelet::VarintStore::store32(q, static_cast<std::uint32_t>(" + value + ".bytes().size()));\n";
        break;
      case Storage::kBytes:
        item = "q = wirelet::VarintStore::store32(q, static_cast<std::uint32_t>(" + value + ".length()));\n";
        break;
      case Storage::kMessage:
        item = "q = wirelet::VarintStore::store32(q, static_cast<std::uint32_t>(" + value + ".getCachedSize()));\n";
        break;
    }
    w(item.c_str());
  }
  w.outdent();
  w("}\n");
}

// What follows a run that ends with a nested message, text or bytes value.
void emitRunTail(Writer& w, const FieldModel& f) {
  if (f.isScalar() || isPatched(f)) return;
  const std::string mi = kInternals;
  w(f.vars, "if ((bits & $mask$) != 0) {\n");
  w.indent();
  if (f.isMessage()) {
    w(f.vars, rawNestedBody("$member$", "$member$.getCachedSize()").c_str());
  } else {
    w(f.vars, (bytesOfValue(f, "$member$") + mi + "checkRoom(p, end, value.size());\n" + kCopyValue).c_str());
  }
  w.outdent();
  w("}\n");
}

// A field's tag and the length `length` in one room test that also covers
// `extra` bytes after them, then `after`; near the region's end the exact
// size is tested instead of the stores' reach.
void emitTagAndLength(Writer& w, const FieldModel& f, const std::string& length, const std::string& extra,
                      const std::string& after) {
  const std::string tag = storeTag(f.tag);
  w(with(f.vars, {{"extra", extra}}),
    "if (end - p >= static_cast<std::ptrdiff_t>($extra$$tagsize$ + wirelet::VarintStore::kReach32)) [[likely]] {\n");
  w(("  " + tag + "  p = wirelet::VarintStore::store32(p, static_cast<std::uint32_t>(" + length + "));\n").c_str());
  w("} else {\n");
  w((std::string("  ") + kInternals + "checkRoom(p, end, " + extra + std::to_string(f.tagSize) +
     " + static_cast<std::size_t>(wirelet::VarintStore::size64(" + length + ")));\n  " + tag +
     "  p = wirelet::VarintStore::storeExact(p, " + length + ");\n")
        .c_str());
  w("}\n");
  w(after.c_str());
}

void emitRawWriteTo(Writer& w, const MessageModel& model) {
  if (model.fields.empty()) {
    w("  (void)end;\n"
      "  return p;\n");
    return;
  }
  w("  const std::int32_t bits = presenceBits_;\n");
  w.indent();
  const std::string mi = kInternals;
  for (std::size_t i = 0; i < model.fields.size();) {
    if (model.fields[i].repeated) {
      emitRawRepeatedWrite(w, model.fields[i++]);
      continue;
    }
    // A run: singular scalars and patched nested messages, ended by the
    // first other nested message, text or bytes value, whose own bytes
    // follow the run.
    std::size_t j = i;
    int run = kStoreReach;
    while (j < model.fields.size() && !model.fields[j].repeated && run + runBytes(model.fields[j]) <= kMaxRawRun) {
      run += runBytes(model.fields[j]);
      const FieldModel& f = model.fields[j++];
      if (!f.isScalar() && !isPatched(f)) break;
    }
    const FieldModel& only = model.fields[i];
    if (j == i + 1 && !only.isScalar() && !isPatched(only)) {
      // A nested message, text or bytes value alone: its tag and length (and
      // a text's bytes) under one room test, then a message's fields.
      const bool message = only.isMessage();
      w(only.vars, "if ((bits & $mask$) != 0) {\n");
      w.indent();
      w(only.vars, message ? "const auto size = static_cast<std::uint32_t>($member$.getCachedSize());\n"
                           : bytesOfValue(only, "$member$").c_str());
      emitTagAndLength(w, only, message ? "size" : "value.size()", message ? "" : "value.size() + ",
                       message ? "" : kCopyValue);
      if (message) w(only.vars, rawNestedBody("$member$", "static_cast<std::int32_t>(size)").c_str());
      w.outdent();
      w("}\n");
      i = j;
      continue;
    }
    // Skipped when none of its fields is present; in place while the region
    // has room for the run's largest encoding, without a presence test per
    // field when all are present (a full feedback or info reply); near the
    // region's end in a local buffer, copied when it fits.
    std::uint32_t runMask = 0;
    for (std::size_t k = i; k < j; ++k) runMask |= 1u << model.fields[k].bit;
    w({{"n", std::to_string(run)}, {"mask", hex(runMask, 8)}},
      "if ((bits & $mask$) == 0) {\n"
      "} else if ((bits & $mask$) == $mask$ && end - p >= $n$) [[likely]] {\n"
      "  std::byte* q = p;\n");
    w.indent();
    for (std::size_t k = i; k < j; ++k) emitRunItem(w, model.fields[k], "", "bits", 0, true);
    w("p = q;\n");
    w.outdent();
    w({{"n", std::to_string(run)}},
      "} else if (end - p >= $n$) {\n"
      "  std::byte* q = p;\n");
    w.indent();
    for (std::size_t k = i; k < j; ++k) emitRunItem(w, model.fields[k], "", "bits", 0);
    w("p = q;\n");
    w.outdent();
    w({{"n", std::to_string(run)}},
      "} else [[unlikely]] {\n"
      "  std::byte scratch[$n$];\n"
      "  std::byte* q = scratch;\n");
    w.indent();
    for (std::size_t k = i; k < j; ++k) emitRunItem(w, model.fields[k], "", "bits", 0);
    w(("const auto n = static_cast<std::size_t>(q - scratch);\n" + mi + "checkRoom(p, end, n);\n" +
       "p = " + mi + "putBytes(p, {scratch, n});\n").c_str());
    w.outdent();
    w("}\n");
    emitRunTail(w, model.fields[j - 1]);
    i = j;
  }
  w.outdent();
  w("  return p;\n");
}

void emitJsonTerm(Writer& w, const FieldModel& f) {
  const Vars& v = f.vars;
  if (f.isScalar() && f.isEnum()) {
    w(v, "if ((bits & $mask$) != 0) output.writeEnum($fname$, $member$, $enum$::converter());\n");
  } else if (f.isScalar()) {
    w(with(f.vars, {{"value", cast(v.at("member"), f.kind->cppType, f.kind->jsonParam)}}),
      "if ((bits & $mask$) != 0) output.$jsonwriter$($fname$, $value$);\n");
  } else {
    w(v, "if ((bits & $mask$) != 0) output.$jsonwriter$($fname$, $member$);\n");
  }
}

std::string equalsTerm(const FieldModel& f) {
  const std::string& member = f.vars.at("member");
  if (f.isScalar()) {
    if (f.descriptor->type() == pb::FieldDescriptor::TYPE_FLOAT) {
      return "sameFloat(" + member + ", other." + member + ")";
    }
    if (f.descriptor->type() == pb::FieldDescriptor::TYPE_DOUBLE) {
      return "sameDouble(" + member + ", other." + member + ")";
    }
    return member + " == other." + member;
  }
  return member + ".equals(other." + member + ")";
}

void emitMessageDefinitions(Writer& w, const pb::Descriptor& message);

// clear() and clearQuick(): the quick form leaves the scalars' stored values.
// Every child is cleared, present or not; one that holds nothing is skipped
// here rather than called.
void emitClearBody(Writer& w, const MessageModel& model, bool quick) {
  w("  if (presenceBits_ == 0) return *this;\n"
    "  cachedSize_ = -1;\n"
    "  presenceBits_ = 0;\n");
  for (const FieldModel& f : model.fields) {
    if (f.isScalar()) {
      if (!quick) w(f.vars, "  $member$ = $default$;\n");
    } else if (!f.repeated && f.isMessage()) {
      w(with(f.vars, {{"op", quick ? "clearQuick" : "clear"}}),
        "  if ($member$.getPresenceBits() != 0) $member$.$op$();\n");
    } else {
      w(f.vars, "  $member$.clear();\n");
    }
  }
  w("  return *this;\n");
}

void emitNestedDefinitions(Writer& w, const pb::Descriptor& message) {
  for (int i = 0; i < message.enum_type_count(); ++i) emitEnumDefinitions(w, *message.enum_type(i));
  if (isEnumHolder(message)) return;
  for (int i = 0; i < message.nested_type_count(); ++i) emitNestedDefinitions(w, *message.nested_type(i));
  emitMessageDefinitions(w, message);
}

void emitMessageDefinitions(Writer& w, const pb::Descriptor& message) {
  const MessageModel model = buildMessage(message);
  const Vars cls = {{"class", message.name()}, {"scope", relativeName(message)}};
  w(cls,
    "// ---- $scope$\n"
    "\n"
    "constinit const $scope$::$class$Factory $scope$::$class$Factory::INSTANCE{};\n"
    "\n"
    "std::unique_ptr<$scope$> $scope$::$class$Factory::create() const {\n"
    "  return std::make_unique<$class$>();\n"
    "}\n"
    "\n"
    "$scope$::$class$() = default;\n"
    "\n"
    "$scope$::$class$(const $class$& other) : $class$() { copyFrom(other); }\n"
    "\n"
    "$scope$& $scope$::operator=(const $class$& other) { return copyFrom(other); }\n"
    "\n"
    "$scope$::~$class$() = default;\n"
    "\n"
    "std::unique_ptr<wirelet::ProtoMessage> $scope$::clone() const {\n"
    "  auto copy = std::make_unique<$class$>();\n"
    "  copy->copyFrom(*this);\n"
    "  return copy;\n"
    "}\n"
    "\n"
    "bool $scope$::equals(const wirelet::ProtoMessage& other) const {\n"
    "  const auto* same = dynamic_cast<const $class$*>(&other);\n"
    "  return same != nullptr && equals(*same);\n"
    "}\n"
    "\n"
    "bool $scope$::equals(const $class$& other) const {\n"
    "  if (this == &other) return true;\n"
    "  if (presenceBits_ != other.presenceBits_) return false;\n");
  if (!model.fields.empty()) {
    w("  const std::int32_t bits = presenceBits_;\n"
      "  return ");
    for (std::size_t i = 0; i < model.fields.size(); ++i) {
      const FieldModel& f = model.fields[i];
      w({{"mask", f.vars.at("mask")}, {"term", equalsTerm(f)}},
        i == 0 ? "((bits & $mask$) == 0 || $term$)" : " &&\n         ((bits & $mask$) == 0 || $term$)");
    }
    w(";\n");
  } else {
    w("  return true;\n");
  }
  w(cls,
    "}\n"
    "\n"
    "$scope$& $scope$::clear() {\n");
  emitClearBody(w, model, false);
  w(cls,
    "}\n"
    "\n"
    "$scope$& $scope$::clearQuick() {\n");
  emitClearBody(w, model, true);
  w(cls,
    "}\n"
    "\n"
    "std::int32_t $scope$::computeSerializedSize() const {\n"
    "  std::int32_t size = 0;\n");
  if (!model.fields.empty()) w("  const std::int32_t bits = presenceBits_;\n");
  w.indent();
  if (model.fields.size() > 1) {
    // Every field present (a full feedback or info reply): the fixed-size
    // fields add a constant, the others are measured without a test each.
    int fixed = 0;
    std::uint32_t all = 0;
    for (const FieldModel& f : model.fields) {
      all |= 1u << f.bit;
      if (f.isScalar() && f.kind->fixedSize > 0) fixed += f.tagSize + f.kind->fixedSize;
    }
    w({{"all", hex(all, 8)}, {"n", std::to_string(fixed)}},
      "if (static_cast<std::uint32_t>(bits) == $all$u) {\n"
      "  size = $n$;\n");
    w.indent();
    for (const FieldModel& f : model.fields) {
      if (!(f.isScalar() && f.kind->fixedSize > 0)) emitSizeTerm(w, f, true);
    }
    w.outdent();
    w("  return size;\n"
      "}\n");
  }
  // Fixed-size scalars count by presence alone: one population count per
  // encoded size instead of a test per field.
  std::map<int, std::uint32_t> fixedMasks;
  for (const FieldModel& f : model.fields) {
    if (f.isScalar() && f.kind->fixedSize > 0) {
      fixedMasks[f.tagSize + f.kind->fixedSize] |= 1u << f.bit;
    } else {
      emitSizeTerm(w, f);
    }
  }
  for (const auto& [bytes, mask] : fixedMasks) {
    w({{"n", std::to_string(bytes)}, {"mask", hex(mask, 8)}},
      "size += $n$ * countBits(static_cast<std::uint32_t>(bits) & $mask$u);\n");
  }
  w.outdent();
  w(cls,
    "  return size;\n"
    "}\n"
    "\n"
    "$scope$& $scope$::copyFrom(const wirelet::ProtoMessage& other) {\n"
    "  return copyFrom(dynamic_cast<const $class$&>(other));\n"
    "}\n"
    "\n"
    "$scope$& $scope$::copyFrom(const $class$& other) {\n"
    "  if (this == &other) return *this;\n"
    "  cachedSize_ = other.cachedSize_;\n"
    "  if ((presenceBits_ | other.presenceBits_) == 0) return *this;\n"
    "  presenceBits_ = other.presenceBits_;\n");
  for (const FieldModel& f : model.fields) {
    if (f.isScalar()) {
      w(f.vars, "  $member$ = other.$member$;\n");
    } else {
      w(f.vars, "  $member$.copyFrom(other.$member$);\n");
    }
  }
  w(cls,
    "  return *this;\n"
    "}\n"
    "\n"
    "$scope$& $scope$::mergeFrom(const $class$& other) {\n"
    "  if (other.presenceBits_ == 0) return *this;\n"
    "  if (this == &other) return mergeFrom($class$(other));\n"
    "  cachedSize_ = -1;\n");
  if (!model.fields.empty()) {
    w("  const std::int32_t bits = other.presenceBits_;\n"
      "  presenceBits_ |= bits;\n");
  }
  for (const FieldModel& f : model.fields) {
    if (f.isScalar()) {
      w(f.vars, "  if ((bits & $mask$) != 0) $member$ = other.$member$;\n");
    } else if (f.repeated) {
      w(f.vars, "  if ((bits & $mask$) != 0) $member$.addAll(other.$member$);\n");
    } else if (f.isMessage()) {
      w(f.vars, "  if ((bits & $mask$) != 0) $member$.mergeFrom(other.$member$);\n");
    } else {
      w(f.vars, "  if ((bits & $mask$) != 0) $member$.copyFrom(other.$member$);\n");
    }
  }
  w(cls,
    "  return *this;\n"
    "}\n"
    "\n"
    "$scope$& $scope$::mergeFrom(wirelet::ProtoSource& input) {\n"
    "  auto tag = input.readTag();\n"
    "  while (true) {\n"
    "    switch (tag) {\n");
  // Fast path: the cases follow ascending field numbers and each falls into
  // the next when the next tag is the next field's, so input written in
  // field-number order is read without a dispatch per field.
  std::vector<const FieldModel*> byNumber;
  for (const FieldModel& f : model.fields) byNumber.push_back(&f);
  std::sort(byNumber.begin(), byNumber.end(), [](const FieldModel* a, const FieldModel* b) {
    return a->descriptor->number() < b->descriptor->number();
  });
  w.indent();
  w.indent();
  w.indent();
  for (std::size_t i = 0; i < byNumber.size(); ++i) {
    const std::uint32_t next = i + 1 < byNumber.size() ? byNumber[i + 1]->tag : 0;
    emitParseCase(w, *byNumber[i], false, next);
  }
  w("case 0:\n"
    "  return *this;\n");
  for (const FieldModel* f : byNumber) {
    if (f->alternateTag != 0) emitParseCase(w, *f, true, 0);
  }
  w("default:\n"
    "  // Unknown numbers, and known numbers with another wire type, are dropped;\n"
    "  // an end-group tag ends the message.\n"
    "  if (!input.skipField(tag)) return *this;\n"
    "  tag = input.readTag();\n"
    "  break;\n");
  w.outdent();
  w.outdent();
  w.outdent();
  w(cls,
    "    }\n"
    "  }\n"
    "}\n"
    "\n"
    "void $scope$::writeTo(wirelet::ProtoSink& output) const {\n");
  if (model.fields.empty()) {
    w("  (void)output;\n");
  } else {
    w("  if (cachedSize_ >= 0 && output.spaceLeft() >= cachedSize_) {\n"
      "    output.advanceTo(writeRawTo(output.cursor(), output.regionEnd()));\n"
      "    return;\n"
      "  }\n"
      "  writeFieldsTo(output);\n");
  }
  w(cls,
    "}\n"
    "\n"
    "void $scope$::writeFieldsTo(wirelet::ProtoSink& output) const {\n");
  emitWriteFieldsTo(w, model);
  w(cls,
    "}\n"
    "\n"
    "std::byte* $scope$::writeRawTo(std::byte* p, std::byte* end) const {\n");
  emitRawWriteTo(w, model);
  w(cls,
    "}\n"
    "\n"
    "void $scope$::writeTo(wirelet::JsonSink& output) const {\n"
    "  output.beginObject();\n");
  if (!model.fields.empty()) w("  const std::int32_t bits = presenceBits_;\n");
  w.indent();
  for (const FieldModel& f : model.fields) emitJsonTerm(w, f);
  w.outdent();
  w("  output.endObject();\n"
    "}\n"
    "\n");
}

// ---------------------------------------------------------------------------
// Files.

std::vector<const pb::Descriptor*> topLevelMessages(const pb::FileDescriptor& file) {
  std::vector<const pb::Descriptor*> messages;
  for (int i = 0; i < file.message_type_count(); ++i) messages.push_back(file.message_type(i));
  return orderScope(messages, nullptr, file);
}

bool anyMessage(const pb::FileDescriptor& file, const std::function<bool(const pb::Descriptor&)>& test) {
  std::function<bool(const pb::Descriptor&)> walk = [&](const pb::Descriptor& message) {
    if (test(message)) return true;
    for (int i = 0; i < message.nested_type_count(); ++i) {
      if (walk(*message.nested_type(i))) return true;
    }
    return false;
  };
  for (int i = 0; i < file.message_type_count(); ++i) {
    if (walk(*file.message_type(i))) return true;
  }
  return false;
}

void emitHeader(Writer& w, const pb::FileDescriptor& file) {
  w({{"file", file.name()}},
    "#pragma once\n"
    "// Generated by protoc-gen-vaxo from $file$. Do not edit: change the schema.\n"
    "\n"
    "#include <array>\n"
    "#include <cstddef>\n"
    "#include <cstdint>\n"
    "#include <limits>\n"
    "#include <memory>\n"
    "#include <span>\n"
    "#include <string_view>\n"
    "\n"
    "#include \"protocol/protos/message_internals.hpp\"\n"
    "#include \"wirelet/field_name.hpp\"\n"
    "#include \"wirelet/proto_enum.hpp\"\n"
    "#include \"wirelet/proto_message.hpp\"\n"
    "#include \"wirelet/repeated_field.hpp\"\n"
    "#include \"wirelet/repeated_object.hpp\"\n"
    "#include \"wirelet/utf8_string.hpp\"\n");
  for (int i = 0; i < file.dependency_count(); ++i) {
    const pb::FileDescriptor& dependency = *file.dependency(i);
    if (dependency.package() == "google.protobuf" || dependency.name() == "vaxo/options.proto") continue;
    w({{"header", outputBase(dependency) + ".hpp"}}, "#include \"$header$\"\n");
  }
  const std::string ns = cppNamespace(file.package());
  w({{"ns", ns}}, "\nnamespace $ns$ {\n\n");
  for (int i = 0; i < file.enum_type_count(); ++i) emitEnumDeclaration(w, *file.enum_type(i));
  for (const pb::Descriptor* message : topLevelMessages(file)) emitMessageOrHolder(w, *message);
  w({{"ns", ns}}, "}  // namespace $ns$\n");
}

void emitSource(Writer& w, const pb::FileDescriptor& file) {
  w({{"file", file.name()}, {"header", outputBase(file) + ".hpp"}},
    "// Generated by protoc-gen-vaxo from $file$. Do not edit: change the schema.\n"
    "\n"
    "#include \"$header$\"\n"
    "\n"
    "#include <bit>\n"
    "#include <cmath>\n"
    "#include <cstring>\n"
    "\n"
    "#include \"wirelet/byte_util.hpp\"\n"
    "#include \"wirelet/json_sink.hpp\"\n"
    "#include \"wirelet/proto_sink.hpp\"\n"
    "#include \"wirelet/proto_source.hpp\"\n"
    "#include \"wirelet/varint_store.hpp\"\n"
    "#include \"wirelet/wire_format.hpp\"\n");
  const std::string ns = cppNamespace(file.package());
  w({{"ns", ns}}, "\nnamespace $ns$ {\n\n");
  const bool floats = anyMessage(file, [](const pb::Descriptor& m) {
    return !isEnumHolder(m) && buildMessage(m).usesFloatEquality;
  });
  const bool doubles = anyMessage(file, [](const pb::Descriptor& m) {
    return !isEnumHolder(m) && buildMessage(m).usesDoubleEquality;
  });
  if (floats || doubles) {
    w("namespace {\n\n"
      "// Equal bit patterns, with every NaN one value: +0.0 and -0.0 differ.\n");
    if (floats) {
      w("bool sameFloat(float a, float b) noexcept {\n"
        "  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && "
        "std::isnan(b));\n"
        "}\n\n");
    }
    if (doubles) {
      w("bool sameDouble(double a, double b) noexcept {\n"
        "  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && "
        "std::isnan(b));\n"
        "}\n\n");
    }
    w("}  // namespace\n\n");
  }
  for (int i = 0; i < file.enum_type_count(); ++i) emitEnumDefinitions(w, *file.enum_type(i));
  for (int i = 0; i < file.message_type_count(); ++i) emitNestedDefinitions(w, *file.message_type(i));
  w({{"ns", ns}}, "}  // namespace $ns$\n");
}

}  // namespace

bool VaxoGenerator::Generate(const pb::FileDescriptor* file, const std::string& /*parameter*/,
                             pb::compiler::GeneratorContext* context, std::string* error) const {
  if (file->syntax() != pb::FileDescriptor::SYNTAX_PROTO2) {
    *error = file->name() + ": only proto2 schemas are supported";
    return false;
  }
  try {
    const std::string base = outputBase(*file);
    {
      std::unique_ptr<pb::io::ZeroCopyOutputStream> output(context->Open(base + ".hpp"));
      Writer writer(output.get());
      emitHeader(writer, *file);
    }
    {
      std::unique_ptr<pb::io::ZeroCopyOutputStream> output(context->Open(base + ".cpp"));
      Writer writer(output.get());
      emitSource(writer, *file);
    }
  } catch (const SchemaError& e) {
    *error = e.what();
    return false;
  }
  return true;
}

}  // namespace vaxo::tools::protoc_gen
