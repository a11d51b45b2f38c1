#include "sink_write_emitter.hpp"

#include <string>

#include "run_layout.hpp"

namespace vaxo::tools::protoc_gen {

namespace {

// The local buffer of a leaf message on this path, a stack array: a larger
// leaf is written field by field instead. The sink takes any length, so the
// bound is the generated code's alone.
constexpr int kMaxLeafBuffer = 256;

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

}  // namespace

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
  if (leaf > 0 && leaf + kStoreOvershoot <= kMaxLeafBuffer) {
    w({{"n", std::to_string(leaf + kStoreOvershoot)}},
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

}  // namespace vaxo::tools::protoc_gen
