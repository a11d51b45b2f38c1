#include "parse_emitter.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vaxo::tools::protoc_gen {

namespace {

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

}  // namespace

void emitMergeFromBody(Writer& w, const MessageModel& model) {
  w("  auto tag = input.readTag();\n"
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
  w("    }\n"
    "  }\n");
}

}  // namespace vaxo::tools::protoc_gen
