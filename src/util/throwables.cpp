#include "util/throwables.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "util/errors.hpp"
#include "util/shown.hpp"

namespace vaxo::util::throwables {
namespace {

// Calls visit for the error and each nested cause, outermost first. A
// rethrown exception_ptr yields the object it holds, which the nested
// exception inside the outer error keeps alive.
template <typename Visit>
void forEachInChain(const std::exception& error, Visit& visit) {
  visit(error);
  const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
  if (nested == nullptr || nested->nested_ptr() == nullptr) return;
  try {
    std::rethrow_exception(nested->nested_ptr());
  } catch (const std::exception& cause) {
    forEachInChain(cause, visit);
  } catch (...) {
  }
}

}  // namespace

std::string describe(const std::exception& error) {
  const char* message = error.what();
  if (message != nullptr && *message != '\0') return message;
  // The kinds an error without text is of, most particular first.
  if (dynamic_cast<const IoError*>(&error) != nullptr) return "an unexpected end of input or a failed read or write";
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "not enough memory";
  if (dynamic_cast<const std::out_of_range*>(&error) != nullptr) return "an index or size out of range";
  if (dynamic_cast<const std::length_error*>(&error) != nullptr) return "a size beyond what fits";
  if (dynamic_cast<const std::invalid_argument*>(&error) != nullptr) return "a missing or invalid value";
  if (dynamic_cast<const std::overflow_error*>(&error) != nullptr) return "a buffer too small for what was put in it";
  if (dynamic_cast<const std::logic_error*>(&error) != nullptr) return "an operation that is not supported here";
  return "an unexpected failure that gave no reason";
}

std::string typeName(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

std::string getLocalizedMessageHierarchy(const std::exception& error) {
  std::string out;
  int depth = 0;
  auto line = [&](const std::exception& e) {
    const char* message = e.what();
    if (message != nullptr && *message != '\0') {
      out.append("[").append(std::to_string(depth)).append("] ");
      appendLinesShown(out, message);
      out.push_back('\n');
    }
    ++depth;
  };
  forEachInChain(error, line);
  return out;
}

std::string getLocalizedMessageHierarchy(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return getLocalizedMessageHierarchy(e);
  } catch (...) {
    return {};
  }
}

std::string getStackTrace(const std::exception& error) {
  std::string out;
  bool first = true;
  auto line = [&](const std::exception& e) {
    if (!first) out.append("Caused by: ");
    first = false;
    out.append(typeName(e));
    const char* message = e.what();
    if (message != nullptr && *message != '\0') appendLinesShown(out.append(": "), message);
    out.push_back('\n');
  };
  forEachInChain(error, line);
  return out;
}

const char* causeMessage(const std::exception& error) {
  const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
  if (nested == nullptr || nested->nested_ptr() == nullptr) return nullptr;
  try {
    std::rethrow_exception(nested->nested_ptr());
  } catch (const std::exception& cause) {
    // The cause object is owned by the nested_exception inside error, so
    // its message outlives this call.
    return cause.what();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace vaxo::util::throwables
