#pragma once
// The failures of the log codec that the core utilities do not define. The
// end-of-file, closed-channel and file errors are the channels' own
// (raw/channel_errors.hpp).

#include <stdexcept>

namespace vaxo::core::io::binary::vaxolog {

// An internal error: a value that cannot occur when the program is right,
// such as an entry magic that no payload type carries.
class AssertionError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// An encoding that does not fit into the caller's buffer. What was put
// before the failure stays in the buffer.
class BufferOverflowError : public std::length_error {
 public:
  BufferOverflowError() : std::length_error("") {}
};

}  // namespace vaxo::core::io::binary::vaxolog
