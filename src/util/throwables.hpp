#pragma once
// Texts of an error and its chain of causes. Causes are the errors nested
// with std::throw_with_nested. The texts are lines for a person: each
// message passes through linesShown() (util/shown.hpp), so a name in it
// cannot act on the terminal.
//
//   try { ... } catch (const std::exception& e) { console::writeErr(getLocalizedMessageHierarchy(e)); }

#include <exception>
#include <string>

namespace vaxo::util::throwables {

// One line "[depth] message\n" per error of the chain with a non-empty
// message, depth 0 for the outermost; the empty text for a null pointer.
std::string getLocalizedMessageHierarchy(const std::exception& error);
std::string getLocalizedMessageHierarchy(const std::exception_ptr& error);

// The type name of the error, ": " and its message when it has one, then
// each cause as "Caused by: " and its own first line.
std::string getStackTrace(const std::exception& error);

// What failed, in words for a person: the error's message, or for one
// without text the words of its kind ("an index out of range", "not
// enough memory", "an unexpected end of input" ...), never a type name or an
// empty text. Not passed through shown(): the caller shows it.
std::string describe(const std::exception& error);

// The error's type name, demangled.
std::string typeName(const std::exception& error);

// The message of the error's direct cause, if it has one.
const char* causeMessage(const std::exception& error);

}  // namespace vaxo::util::throwables
