#pragma once
// The I/O failures of the buffered file channels. End of file and a closed
// channel carry no text; the file-not-found error names the path and the
// operating system's reason, "<path> (<reason>)".

#include <stdexcept>
#include <string>

#include "util/errors.hpp"

namespace vaxo::core::io::binary::raw {

// A read needed bytes beyond the end of the file. The channels raise it
// without text; record readers say which part of a record was cut off.
class EndOfFileError : public util::IoError {
 public:
  EndOfFileError() : util::IoError("") {}
  explicit EndOfFileError(const std::string& message) : util::IoError(message) {}
};

// An operation on a channel that was closed.
class ClosedChannelError : public util::IoError {
 public:
  ClosedChannelError() : util::IoError("") {}
};

// A file that could not be opened (missing, no permission, a directory).
class FileNotFoundError : public util::IoError {
 public:
  using util::IoError::IoError;
};

// An I/O failure raised where the caller expects no I/O error; the I/O
// error is nested in it as its cause (std::throw_with_nested).
class UncheckedIoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vaxo::core::io::binary::raw
