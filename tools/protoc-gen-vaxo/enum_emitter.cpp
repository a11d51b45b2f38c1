/*
 * Prints the C++ for one schema enum in two halves that must match: the class with its constant
 * table, lookups and nested converter, and the converter's out-of-line definitions. The generated
 * table follows declaration order, and the named constants and the number lookup refer to it by
 * index. A name collision throws before any text of that enum is printed.
 */
#include "enum_emitter.hpp"

#include <set>
#include <string>

#include "names.hpp"

namespace vaxo::tools::protoc_gen {

namespace {

// Holds when each number equals its declaration index, so the number itself can index kValues: 0,
// 1, 2 qualifies, while 1, 2 or 0, 2, 1 needs the switch.
bool isDense(const pb::EnumDescriptor& enumType) {
  for (int i = 0; i < enumType.value_count(); ++i) {
    if (enumType.value(i)->number() != i) return false;
  }
  return true;
}

}  // namespace

void emitEnumDeclaration(Writer& w, const pb::EnumDescriptor& enumType) {
  std::set<std::string> names;
  for (int i = 0; i < enumType.value_count(); ++i) {
    const std::string& name = enumType.value(i)->name();
    // Schema names become static members beside these, so without the test a clash would surface
    // only when the generated code is compiled.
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
    // A reference into kValues, not a copy, so the address of a named constant can equal the
    // pointer forNumber returns.
    w({{"value", enumType.value(i)->name()}, {"index", std::to_string(i)}},
      "static constexpr const wirelet::ProtoEnum& $value$ = kValues[$index$];\n");
  }
  w(vars,
    "\n"
    "// The constant with this wire number, or nullptr when the enum declares none.\n"
    "static constexpr const wirelet::ProtoEnum* forNumber(std::int32_t number) noexcept {\n");
  if (isDense(enumType)) {
    // The unsigned cast folds both range checks into one: -1 becomes 4294967295, which is not
    // below the count, so the generated lookup returns nullptr.
    w(vars,
      "  return static_cast<std::uint32_t>(number) < $count$u ? &kValues[static_cast<std::uint32_t>(number)] : "
      "nullptr;\n");
  } else {
    w("  switch (number) {\n");
    std::set<int> seen;
    for (int i = 0; i < enumType.value_count(); ++i) {
      const int number = enumType.value(i)->number();
      // Aliases share a number, and a repeated case label would not compile. The first declared
      // wins: with A = 1 and B = 1, forNumber(1) gives A, while forName still finds B.
      if (!seen.insert(number).second) continue;
      w({{"number", std::to_string(number)}, {"index", std::to_string(i)}},
        "    case $number$: return &kValues[$index$];\n");
    }
    w("    default: return nullptr;\n"
      "  }\n");
  }
  // INSTANCE is only declared in the class, whose type is still incomplete there;
  // emitEnumDefinitions supplies the object.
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
  // constinit rules out dynamic initialization, so the converter is usable even by objects built
  // during static initialization of other source files.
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

}  // namespace vaxo::tools::protoc_gen
