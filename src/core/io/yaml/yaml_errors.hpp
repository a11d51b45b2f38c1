#pragma once
// The error kinds of the YAML reading component, beside the core utilities'
// argument, state, null-argument and I/O errors.

#include <stdexcept>

namespace vaxo::core::io::yaml {

// A value of another kind than the one an operation needs (a list where a
// map must stand, a key that is not text).
class YamlTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text that is not one well-formed YAML document; the message names the
// place ("Invalid YAML at line 2, column 3: ...").
class YamlSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vaxo::core::io::yaml
