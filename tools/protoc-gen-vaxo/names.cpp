#include "names.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>

#include <array>
#include <cstdio>

#include "options.hpp"

namespace vaxo::tools::protoc_gen {

namespace pb = google::protobuf;

std::string cppNamespace(std::string_view package) {
  std::string result;
  for (char c : package) {
    if (c == '.') {
      result += "::";
    } else {
      result += c;
    }
  }
  return result;
}

std::string outputBase(const pb::FileDescriptor& file) {
  std::string name = file.name();
  constexpr std::string_view kRoot = "vaxo/";
  if (name.compare(0, kRoot.size(), kRoot) == 0) name.erase(0, kRoot.size());
  constexpr std::string_view kSuffix = ".proto";
  if (name.size() > kSuffix.size() && name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
    name.erase(name.size() - kSuffix.size());
  }
  return name;
}

namespace {

std::string nestedPath(const pb::Descriptor* containing, const std::string& name) {
  std::string result = name;
  for (const pb::Descriptor* outer = containing; outer != nullptr; outer = outer->containing_type()) {
    result = outer->name() + "::" + result;
  }
  return result;
}

std::string withNamespace(const pb::FileDescriptor& file, const std::string& relative) {
  const std::string ns = cppNamespace(file.package());
  return ns.empty() ? "::" + relative : "::" + ns + "::" + relative;
}

}  // namespace

std::string relativeName(const pb::Descriptor& message) {
  return nestedPath(message.containing_type(), message.name());
}

std::string relativeName(const pb::EnumDescriptor& enumType) {
  return nestedPath(enumType.containing_type(), enumType.name());
}

std::string qualifiedName(const pb::Descriptor& message) { return withNamespace(*message.file(), relativeName(message)); }

std::string qualifiedName(const pb::EnumDescriptor& enumType) {
  return withNamespace(*enumType.file(), relativeName(enumType));
}

std::string accessorBase(const pb::FieldDescriptor& field) {
  if (auto name = cppNameOption(field)) return *name;
  std::string base = field.json_name();
  if (!base.empty() && base[0] >= 'a' && base[0] <= 'z') base[0] = static_cast<char>(base[0] - 'a' + 'A');
  return base;
}

std::string memberName(const pb::FieldDescriptor& field) { return field.json_name() + "_"; }

std::string fieldNameConstant(const pb::FieldDescriptor& field) {
  std::string name = field.json_name();
  if (isCppKeyword(name)) name += "_";
  return name;
}

bool isCppKeyword(std::string_view word) {
  static constexpr std::array<std::string_view, 92> kKeywords = {
      "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
      "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
      "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
      "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
      "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
      "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
      "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct",
      "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
      "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq"};
  for (std::string_view keyword : kKeywords) {
    if (keyword == word) return true;
  }
  return false;
}

std::string maskLiteral(int bit) {
  if (bit == 31) return "(-2147483647 - 1)";
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", 1u << bit);
  return text;
}

std::string quoted(std::string_view text) {
  std::string result = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      result += '\\';
      result += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      result += escape;
    } else {
      result += c;
    }
  }
  result += '"';
  return result;
}

}  // namespace vaxo::tools::protoc_gen
