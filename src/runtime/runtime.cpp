#include "runtime/runtime.hpp"

#include <exception>
#include <memory>
#include <optional>

#include "util/console.hpp"
#include "util/process_properties.hpp"
#include "util/throwables.hpp"

// The handle types of the interface, defined here only.
struct lumetra_object {
  enum class Kind { Type, String, Array };
  explicit lumetra_object(Kind k) : kind(k) {}
  Kind kind;
  std::string text;                  // a string's bytes, a type's slashed name
  std::vector<std::string> elements;  // an array's strings
};

struct lumetra_entry {
  vaxo::runtime::EntryFunction function;
};

namespace vaxo::runtime {
namespace {

using vaxo::util::ProcessProperties;

struct Runtime;

// Standard layout with the interface's env first, so an env pointer converts
// back to its owner.
struct Environment {
  lumetra_env env;
  Runtime* owner;
};

struct Runtime {
  Environment environment{};
  lumetra_object stringType{lumetra_object::Kind::Type};
  std::vector<std::unique_ptr<lumetra_object>> types;  // one per registered entry type
  std::vector<lumetra_entry> entryIds;                  // parallel to entries
  std::span<const EntryPoint> entries;
  std::exception_ptr pending;
};

Runtime& of(lumetra_env* env) { return *reinterpret_cast<Environment*>(env)->owner; }

lumetra_ref findType(lumetra_env* env, const char* name) {
  Runtime& rt = of(env);
  const std::string_view wanted(name != nullptr ? name : "");
  if (wanted == LUMETRA_STRING_TYPE) return &rt.stringType;
  for (auto& type : rt.types) {
    if (type->text == wanted) return type.get();
  }
  return nullptr;
}

lumetra_ref newArray(lumetra_env*, std::int32_t length, lumetra_ref elementType, lumetra_ref) {
  if (length < 0 || elementType == nullptr || elementType->kind != lumetra_object::Kind::Type) return nullptr;
  auto* array = new lumetra_object(lumetra_object::Kind::Array);
  array->elements.resize(static_cast<std::size_t>(length));
  return array;
}

lumetra_ref newString(lumetra_env*, const char* bytes) {
  if (bytes == nullptr) return nullptr;
  auto* string = new lumetra_object(lumetra_object::Kind::String);
  string->text = bytes;
  return string;
}

void setElement(lumetra_env*, lumetra_ref array, std::int32_t index, lumetra_ref value) {
  if (array == nullptr || array->kind != lumetra_object::Kind::Array || index < 0 ||
      static_cast<std::size_t>(index) >= array->elements.size()) {
    return;
  }
  array->elements[static_cast<std::size_t>(index)] = value != nullptr ? value->text : std::string();
}

void release(lumetra_env*, lumetra_ref ref) {
  if (ref != nullptr && ref->kind != lumetra_object::Kind::Type) delete ref;
}

lumetra_entry_id findStaticEntry(lumetra_env* env, lumetra_ref type, const char* name, const char* signature) {
  Runtime& rt = of(env);
  if (type == nullptr || name == nullptr || signature == nullptr) return nullptr;
  for (std::size_t i = 0; i < rt.entries.size(); ++i) {
    const EntryPoint& e = rt.entries[i];
    if (e.type == type->text && e.name == name && e.signature == signature) return &rt.entryIds[i];
  }
  return nullptr;
}

void callStatic(lumetra_env* env, lumetra_ref, lumetra_entry_id entry, lumetra_ref argument) {
  Runtime& rt = of(env);
  try {
    static const std::vector<std::string> kNoArguments;
    entry->function(argument != nullptr ? argument->elements : kNoArguments);
  } catch (...) {
    rt.pending = std::current_exception();
  }
}

std::uint8_t failurePending(lumetra_env* env) { return of(env).pending ? 1 : 0; }

void describeFailure(lumetra_env* env) {
  Runtime& rt = of(env);
  if (!rt.pending) return;
  try {
    std::rethrow_exception(rt.pending);
  } catch (const std::exception& e) {
    vaxo::util::console::writeErr("Exception in thread \"main\" " + vaxo::util::throwables::getStackTrace(e));
  } catch (...) {
    vaxo::util::console::writeErr("Exception in thread \"main\" unknown error\n");
  }
}

void clearFailure(lumetra_env* env) { of(env).pending = nullptr; }

constexpr lumetra_env_ops kOps = {findType,         newArray,   newString,      setElement,      release,
                                  findStaticEntry, callStatic, failurePending, describeFailure, clearFailure};

// "-Dkey=value" → (key, value); "-Dkey" alone sets the empty value.
std::optional<std::pair<std::string_view, std::string_view>> splitOption(std::string_view option) {
  if (!option.starts_with("-D") || option.size() == 2) return std::nullopt;
  option.remove_prefix(2);
  const std::size_t eq = option.find('=');
  if (eq == 0) return std::nullopt;
  if (eq == std::string_view::npos) return std::pair{option, std::string_view()};
  return std::pair{option.substr(0, eq), option.substr(eq + 1)};
}

}  // namespace

std::int32_t createRuntime(void** runtime, lumetra_env** env, const lumetra_create_record* record,
                           std::span<const EntryPoint> entries) {
  if (runtime == nullptr || env == nullptr || record == nullptr || record->version != LUMETRA_RUNTIME_VERSION ||
      record->option_count < 0 || (record->option_count > 0 && record->options == nullptr)) {
    return -1;
  }
  const auto count = static_cast<std::size_t>(record->option_count);
  std::vector<std::pair<std::string_view, std::string_view>> settings;
  for (std::size_t i = 0; i < count; ++i) {
    const char* text = record->options[i].text;
    auto setting = splitOption(text != nullptr ? text : "");
    if (!setting) {
      if (record->ignore_unrecognized != 0) continue;
      return -1;
    }
    settings.push_back(*setting);
  }
  for (const auto& [key, value] : settings) ProcessProperties::set(key, value);

  // One runtime per process; it lives until the process ends.
  auto* rt = new Runtime();
  rt->environment.env.ops = &kOps;
  rt->environment.owner = rt;
  rt->stringType.text = LUMETRA_STRING_TYPE;
  rt->entries = entries;
  for (const EntryPoint& e : entries) {
    rt->entryIds.push_back(lumetra_entry{e.function});
    if (findType(&rt->environment.env, std::string(e.type).c_str()) == nullptr) {
      auto type = std::make_unique<lumetra_object>(lumetra_object::Kind::Type);
      type->text = e.type;
      rt->types.push_back(std::move(type));
    }
  }
  *runtime = rt;
  *env = &rt->environment.env;
  return 0;
}

}  // namespace vaxo::runtime
