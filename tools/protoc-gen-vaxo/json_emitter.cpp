#include "json_emitter.hpp"

namespace vaxo::tools::protoc_gen {

namespace {

void emitJsonTerm(Writer& w, const FieldModel& f) {
  const Vars& v = f.vars;
  if (f.isScalar() && f.isEnum()) {
    w(v, "if ((bits & $mask$) != 0) output.writeEnum($fname$, $member$, $enum$::converter());\n");
  } else if (f.isScalar()) {
    w(with(f.vars, {{"value", cast(v.at("member"), f.kind->cppType, v.at("jsonparam").empty() ? nullptr : v.at("jsonparam").c_str())}}),
      "if ((bits & $mask$) != 0) output.$jsonwriter$($fname$, $value$);\n");
  } else {
    w(v, "if ((bits & $mask$) != 0) output.$jsonwriter$($fname$, $member$);\n");
  }
}

}  // namespace

void emitJsonWriteBody(Writer& w, const MessageModel& model) {
  w("  output.beginObject();\n");
  if (!model.fields.empty()) w("  const std::int32_t bits = presenceBits_;\n");
  w.indent();
  for (const FieldModel& f : model.fields) emitJsonTerm(w, f);
  w.outdent();
  w("  output.endObject();\n");
}

}  // namespace vaxo::tools::protoc_gen
