/*
 * Emits the out-of-line definitions for the generated message classes. emitNestedDefinitions walks
 * a message tree and writes the enums, then the nested messages, then the message itself.
 * emitMessageDefinitions builds the field model once and writes the functions in sequence: one
 * chunk of text opens a body, a helper such as emitClearBody or emitRawWriteTo fills it, and the
 * next chunk closes it and opens another. The calls must therefore keep their order, or the braces
 * and bodies no longer match.
 */
#include "definition_emitter.hpp"

#include <string>

#include "enum_emitter.hpp"
#include "json_emitter.hpp"
#include "message_model.hpp"
#include "names.hpp"
#include "options.hpp"
#include "parse_emitter.hpp"
#include "raw_write_emitter.hpp"
#include "sink_write_emitter.hpp"
#include "size_emitter.hpp"

namespace vaxo::tools::protoc_gen {

namespace {

std::string equalsTerm(const FieldModel& f) {
  const std::string& member = f.vars.at("member");
  if (f.isScalar()) {
    // Floating-point fields go through helpers because under plain == a NaN differs from itself
    // and -0.0 equals 0.0.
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

// clear() and clearQuick(): the quick form leaves the scalars' stored values.
// Every child is cleared, present or not; one that holds nothing is skipped
// here rather than called.
void emitClearBody(Writer& w, const MessageModel& model, bool quick) {
  // Without presence bits the call returns at once and even the cached size stays. Otherwise -1
  // marks the size as not measured, which keeps writeMeasuredTo off its cursor path.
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

void emitMessageDefinitions(Writer& w, const pb::Descriptor& message) {
  const MessageModel model = buildMessage(message);
  const Vars cls = {{"class", message.name()}, {"scope", relativeName(message)}};
  // Return types stand before the function's name and need the full $scope$. Parameters and bodies
  // are looked up inside the class, so the bare $class$ is enough there.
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
    // Each term is guarded by its mask, so the stored value of an absent field does not count. A
    // scalar set to 5 and then dropped by clearQuick() still stores 5, yet the message equals a
    // new one: both have presence 0 and the guard is true before the values are compared.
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
    "std::int32_t $scope$::computeSerializedSize() const {\n");
  emitComputeSizeBody(w, model);
  // A message of another type makes the reference cast throw std::bad_cast, whereas equals uses
  // the pointer cast and returns false.
  w(cls,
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
  // Fields absent in other are copied too. If this has only field 1 and other only field 2,
  // copying just field 2 would leave the old value of field 1 behind a cleared bit.
  for (const FieldModel& f : model.fields) {
    if (f.isScalar()) {
      w(f.vars, "  $member$ = other.$member$;\n");
    } else {
      w(f.vars, "  $member$.copyFrom(other.$member$);\n");
    }
  }
  // Merging a message into itself works on a temporary copy; otherwise a repeated member would be
  // passed to its own addAll while it changes.
  w(cls,
    "  return *this;\n"
    "}\n"
    "\n"
    "$scope$& $scope$::mergeFrom(const $class$& other) {\n"
    "  if (other.presenceBits_ == 0) return *this;\n"
    "  if (this == &other) return mergeFrom($class$(other));\n"
    "  cachedSize_ = -1;\n");
  // With no fields nothing would read bits, so the local is left out.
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
    "$scope$& $scope$::mergeFrom(wirelet::ProtoSource& input) {\n");
  emitMergeFromBody(w, model);
  w(cls,
    "}\n"
    "\n"
    "void $scope$::writeMeasuredTo(wirelet::ProtoSink& output) const {\n");
  if (model.fields.empty()) {
    w("  (void)output;\n");
  } else {
    // With a cached size of 12, room for 12 bytes takes the cursor path and room for 11 goes field
    // by field; so does an unmeasured message, whose size is -1.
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
    "void $scope$::writeTo(wirelet::JsonSink& output) const {\n");
  emitJsonWriteBody(w, model);
  w("}\n"
    "\n");
}

}  // namespace

void emitNestedDefinitions(Writer& w, const pb::Descriptor& message) {
  for (int i = 0; i < message.enum_type_count(); ++i) emitEnumDefinitions(w, *message.enum_type(i));
  // A holder has no constructor, fields or nested messages, so nothing remains to define after its
  // enums.
  if (isEnumHolder(message)) return;
  for (int i = 0; i < message.nested_type_count(); ++i) emitNestedDefinitions(w, *message.nested_type(i));
  emitMessageDefinitions(w, message);
}

}  // namespace vaxo::tools::protoc_gen
