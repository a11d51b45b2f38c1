#include "size_emitter.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "run_layout.hpp"

namespace vaxo::tools::protoc_gen {

namespace {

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

}  // namespace

void emitComputeSizeBody(Writer& w, const MessageModel& model) {
  w("  std::int32_t size = 0;\n");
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
  // encoded size instead of a test per field. The others are measured in
  // groups, each skipped by one test when none of its fields is present.
  std::map<int, std::uint32_t> fixedMasks;
  std::vector<FieldModel> group;
  const auto emitGroup = [&w, &group] {
    if (group.size() > 1) {
      w({{"mask", hex(groupMask(group, 0, group.size()), 8)}}, "if ((static_cast<std::uint32_t>(bits) & $mask$u) != 0) {\n");
      w.indent();
    }
    for (const FieldModel& f : group) emitSizeTerm(w, f);
    if (group.size() > 1) {
      w.outdent();
      w("}\n");
    }
    group.clear();
  };
  for (const FieldModel& f : model.fields) {
    if (f.isScalar() && f.kind->fixedSize > 0) {
      fixedMasks[f.tagSize + f.kind->fixedSize] |= 1u << f.bit;
      continue;
    }
    if (!group.empty() && (group.size() == kMaxGroupFields || !sameGroupClass(group.back(), f))) emitGroup();
    group.push_back(f);
  }
  emitGroup();
  for (const auto& [bytes, mask] : fixedMasks) {
    w({{"n", std::to_string(bytes)}, {"mask", hex(mask, 8)}},
      "size += $n$ * countBits(static_cast<std::uint32_t>(bits) & $mask$u);\n");
  }
  w.outdent();
  w("  return size;\n");
}

}  // namespace vaxo::tools::protoc_gen
