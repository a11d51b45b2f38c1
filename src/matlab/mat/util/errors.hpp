#pragma once
// The error kinds of the MAT-file library beyond those of the core
// utilities (which it raises for arguments, states and I/O).

#include <stdexcept>

namespace vaxo::matlab::mat::util {

// A write into a byte buffer that has no room left for it; nothing of that
// write was stored.
class BufferOverflowError : public std::runtime_error {
 public:
  BufferOverflowError() : std::runtime_error("") {}
};

}  // namespace vaxo::matlab::mat::util
