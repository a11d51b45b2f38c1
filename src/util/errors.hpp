#pragma once
// The standard error kinds of the core utilities. Each carries the system's
// exact message text; callers catch them by kind only at a command boundary.

#include <stdexcept>
#include <string>

namespace vaxo::util {

// An argument outside what an operation accepts.
class IllegalArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// An operation called in a state that does not allow it.
class IllegalStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// An operation this platform or object does not offer.
class UnsupportedOperationError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
  UnsupportedOperationError() : std::logic_error("") {}
};

// An index or size outside a buffer or container.
class IndexOutOfBoundsError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// A failure to read or write a file or stream.
class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text that should hold a number and does not.
class NumberFormatError : public IllegalArgumentError {
 public:
  using IllegalArgumentError::IllegalArgumentError;
};

// A negative element count or size, or one beyond what a container can hold.
// The text is the size that was asked for.
class NegativeSizeError : public std::length_error {
 public:
  using std::length_error::length_error;
};

// A required argument that is missing (a null text).
class NullArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace vaxo::util
