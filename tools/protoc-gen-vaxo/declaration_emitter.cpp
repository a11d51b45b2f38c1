/*
 * Emits the class declarations of a generated header from protobuf descriptors. orderScope sorts
 * the messages of one scope depth first, so that each follows the siblings it holds by value, and
 * rejects schemas that allow no such order. emitMessageOrHolder and emitMessageDeclaration call
 * each other to write nested classes inside their parent. The model from buildMessage gives each
 * field its template variables, which emitAccessors and emitMember turn into inline accessors and
 * data members. In the emitted code presenceBits_ ties these together: an accessor that changes a
 * member also sets or clears the field's mask.
 */
#include "declaration_emitter.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "enum_emitter.hpp"
#include "message_model.hpp"
#include "names.hpp"
#include "options.hpp"

namespace vaxo::tools::protoc_gen {

namespace {

// Declaration order inside one scope: a message holds its children by value,
// so every message type used by a sibling must be complete first.

const pb::Descriptor* siblingAncestor(const pb::Descriptor* type, const pb::Descriptor* scope,
                                      const pb::FileDescriptor& file) {
  // A type of another file has no place in this file's order, so nullptr here means that the use
  // adds no constraint.
  if (type->file() != &file) return nullptr;
  while (type != nullptr && type->containing_type() != scope) type = type->containing_type();
  // With scope Outer, the type Outer.A.B climbs to Outer.A. A type that is not inside scope climbs
  // past the top level and gives nullptr. With a nullptr scope the climb stops at the top-level
  // message around the type.
  return type;
}

// Uses by nested types count as uses by message, because their classes are declared inside its
// body and the siblings they hold must be complete before that body starts. Repeated fields are
// collected like singular ones. The same type may be listed several times; the marks in orderScope
// make that harmless.
void collectUses(const pb::Descriptor& message, std::vector<const pb::Descriptor*>& uses) {
  for (int i = 0; i < message.field_count(); ++i) {
    const pb::FieldDescriptor& field = *message.field(i);
    if (field.type() == pb::FieldDescriptor::TYPE_MESSAGE) uses.push_back(field.message_type());
  }
  for (int i = 0; i < message.nested_type_count(); ++i) collectUses(*message.nested_type(i), uses);
}

// Depth-first topological sort. A sibling moves forward only when an earlier one needs it: for A,
// B, C where A has a field of type C, visiting A appends C and then A, and B follows, which gives
// C, A, B.
std::vector<const pb::Descriptor*> orderScope(const std::vector<const pb::Descriptor*>& siblings,
                                              const pb::Descriptor* scope, const pb::FileDescriptor& file) {
  std::vector<const pb::Descriptor*> ordered;
  std::map<const pb::Descriptor*, int> state;  // 1 visiting, 2 done
  std::function<void(const pb::Descriptor*)> visit = [&](const pb::Descriptor* message) {
    // The reference stays valid while the recursion below adds entries, since std::map does not
    // move its nodes.
    int& mark = state[message];
    if (mark == 2) return;
    // Mark 1 means that the walk came back to a message whose uses are still being followed. With
    // A using B and B using A, visit(A) calls visit(B), which calls visit(A) again and throws.
    if (mark == 1) throw SchemaError(message->full_name() + ": messages contain each other");
    mark = 1;
    std::vector<const pb::Descriptor*> uses;
    collectUses(*message, uses);
    for (const pb::Descriptor* used : uses) {
      // A message can never hold itself or an enclosing message by value.
      for (const pb::Descriptor* outer = message; outer != nullptr; outer = outer->containing_type()) {
        // This also catches a nested type that holds its parent: if A.B has a field of type A,
        // collectUses for A returns A itself. An A.B that holds A.B is found later, when
        // nestedMessages orders the scope inside A.
        if (used == outer) throw SchemaError(message->full_name() + ": a message cannot contain itself");
      }
      const pb::Descriptor* sibling = siblingAncestor(used, scope, file);
      // sibling equals message when a field's type is nested in message, such as A with a field of
      // type A.B. The order inside A settles that case; visiting A here would meet mark 1 and
      // report a cycle that does not exist.
      if (sibling != nullptr && sibling != message &&
          std::find(siblings.begin(), siblings.end(), sibling) != siblings.end()) {
        visit(sibling);
      }
    }
    state[message] = 2;
    // Appending after the loop is what puts the used siblings first.
    ordered.push_back(message);
  };
  for (const pb::Descriptor* sibling : siblings) visit(sibling);
  return ordered;
}

// Uses of types outside message map to nullptr here and add no constraint; the enclosing scope has
// already accounted for them, as collectUses descends into nested types.
std::vector<const pb::Descriptor*> nestedMessages(const pb::Descriptor& message) {
  std::vector<const pb::Descriptor*> nested;
  for (int i = 0; i < message.nested_type_count(); ++i) nested.push_back(message.nested_type(i));
  return orderScope(nested, &message, *message.file());
}

// The accessors that every kind but a singular scalar shares: the mutable
// access that marks the field present, the setter that copies a value in,
// and the clear that empties the member.
void emitGetMutable(Writer& w, const FieldModel& f, const std::string& type) {
  // The bit is set when the reference is handed out, so a caller that only reads through it still
  // makes the field present.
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

// An exception that leaves a noexcept function ends the program, so isNoexcept may be true only
// where the member's clear() does not throw. The callers below pass true for strings and bytes,
// false for repeated fields and messages.
void emitClear(Writer& w, const FieldModel& f, bool isNoexcept) {
  w(with(f.vars, {{"noexcept", isNoexcept ? " noexcept" : ""}}),
    "$class$& clear$name$()$noexcept$ {\n"
    "  presenceBits_ &= ~$mask$;\n"
    "  $member$.clear();\n"
    "  return *this;\n"
    "}\n");
}

// None of the emitted accessors touches cachedSize_. After a change the message has to be measured
// again before writeMeasuredTo may rely on that size.
void emitAccessors(Writer& w, const FieldModel& f) {
  const Vars& v = f.vars;
  w(v,
    "// $schema$ = $number$\n"
    "bool has$name$() const noexcept { return (presenceBits_ & $mask$) != 0; }\n");
  if (f.repeated) {
    w(v, "const $container$& get$name$() const noexcept { return $member$; }\n");
    emitGetMutable(w, f, v.at("container"));
    emitClear(w, f, false);
    // Repeated strings, bytes and messages get no add function; their elements go in through the
    // container that getMutable returns.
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
        // This line is written on its own because it needs one more variable: the argument, cast
        // from the parameter's type to the container's element type.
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
      // Setting a field to its default value still marks it present. Clearing drops the bit and
      // restores the default, so the getter then returns what a new message would.
      w(v,
        "$type$ get$name$() const noexcept { return $member$; }\n"
        "$class$& set$name$($type$ value) noexcept {\n"
        "  $member$ = value;\n"
        "  presenceBits_ |= $mask$;\n"
        "  return *this;\n"
        "}\n");
      if (f.isEnum()) {
        // Forwards to the setter above, so that storing the number and marking presence stay in
        // one place.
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
  // The container of a repeated enum is constructed with the enum's converter, so unlike the other
  // repeated members it needs an initializer.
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

void emitEnumHolder(Writer& w, const pb::Descriptor& message) {
  // Only enums are written below, so fields or nested messages would vanish from the output
  // without a word; the error prevents that.
  if (message.field_count() != 0 || message.nested_type_count() != 0) {
    throw SchemaError(message.full_name() + ": an enum holder declares enums only");
  }
  w({{"class", message.name()}},
    "// Holder of enums only: no message of this type travels.\n"
    "class $class$ {\n"
    " public:\n");
  w.indent();
  for (int i = 0; i < message.enum_type_count(); ++i) emitEnumDeclaration(w, *message.enum_type(i));
  // The deleted constructor leaves the class as a mere scope for its enums.
  w({{"class", message.name()}}, "$class$() = delete;\n");
  w.outdent();
  w("};\n\n");
}
// Enums and nested classes come first because the accessor signatures and by-value members after
// them need those types. The data members can come last, since C++ compiles inline member function
// bodies as if they stood after the class.
void emitMessageDeclaration(Writer& w, const MessageModel& model) {
  const pb::Descriptor& message = *model.descriptor;
  const Vars cls = {{"class", message.name()}, {"full", message.full_name()}};
  w(cls,
    "// Message $full$.\n"
    "class $class$ final : public wirelet::ProtoMessage {\n"
    " public:\n");
  w.indent();
  for (int i = 0; i < message.enum_type_count(); ++i) emitEnumDeclaration(w, *message.enum_type(i));
  // Recursion through the dispatcher lets a nested type be a message or an enum holder itself, at
  // any depth.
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
    "using wirelet::ProtoMessage::writeTo;\n"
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
    "  void writeMeasuredTo(wirelet::ProtoSink& output) const override;\n"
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

}  // namespace

// containing_type() of a top-level message is nullptr, so a nullptr scope stands for the file. The
// result keeps the order of the .proto file unless a message uses a later one.
std::vector<const pb::Descriptor*> topLevelMessages(const pb::FileDescriptor& file) {
  std::vector<const pb::Descriptor*> messages;
  for (int i = 0; i < file.message_type_count(); ++i) messages.push_back(file.message_type(i));
  return orderScope(messages, nullptr, file);
}

// Holders are told apart before buildMessage runs, so no field model is built for them.
void emitMessageOrHolder(Writer& w, const pb::Descriptor& message) {
  if (isEnumHolder(message)) {
    emitEnumHolder(w, message);
  } else {
    emitMessageDeclaration(w, buildMessage(message));
  }
}

}  // namespace vaxo::tools::protoc_gen
