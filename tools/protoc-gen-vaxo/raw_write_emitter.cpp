#include "raw_write_emitter.hpp"

#include <cstdint>
#include <string>

#include "run_layout.hpp"

namespace vaxo::tools::protoc_gen {

namespace {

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
        case pb::FieldDescriptor::TYPE_SFIXED32:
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

// A nested message, text or bytes value that no run holds: its tag and
// length (and a text's bytes) under one room test, then a message's fields.
bool isAlone(const FieldModel& f) { return !f.repeated && !f.isScalar() && !isPatched(f); }

void emitRawAlone(Writer& w, const FieldModel& f) {
  const bool message = f.isMessage();
  w(f.vars, "if ((bits & $mask$) != 0) {\n");
  w.indent();
  w(f.vars, message ? "const auto size = static_cast<std::uint32_t>($member$.getCachedSize());\n"
                    : bytesOfValue(f, "$member$").c_str());
  emitTagAndLength(w, f, message ? "size" : "value.size()", message ? "" : "value.size() + ",
                   message ? "" : kCopyValue);
  if (message) w(f.vars, rawNestedBody("$member$", "static_cast<std::int32_t>(size)").c_str());
  w.outdent();
  w("}\n");
}

}  // namespace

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
    int run = kStoreOvershoot;
    while (j < model.fields.size() && !model.fields[j].repeated && run + runBytes(model.fields[j]) <= kMaxRunRoom) {
      run += runBytes(model.fields[j]);
      const FieldModel& f = model.fields[j++];
      if (!f.isScalar() && !isPatched(f)) break;
    }
    if (j == i + 1 && isAlone(model.fields[i])) {
      // Consecutive fields written alone, skipped by one test as a group
      // when none of them is present.
      std::size_t last = i + 1;
      while (last < model.fields.size() && last - i < kMaxGroupFields && isAlone(model.fields[last])) ++last;
      if (last - i > 1) {
        w({{"mask", hex(groupMask(model.fields, i, last), 8)}},
          "if ((static_cast<std::uint32_t>(bits) & $mask$u) != 0) {\n");
        w.indent();
      }
      for (std::size_t k = i; k < last; ++k) emitRawAlone(w, model.fields[k]);
      if (last - i > 1) {
        w.outdent();
        w("}\n");
      }
      i = last;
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

}  // namespace vaxo::tools::protoc_gen
