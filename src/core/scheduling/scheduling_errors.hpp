#pragma once
// The errors of the scheduling machinery itself.

#include <stdexcept>

namespace vaxo::core::scheduling {

// A job handed to an executor that has been shut down.
class RejectedExecutionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A wait that an interrupt of its thread ended; thrown where the wait has
// no other way to say so.
class InterruptedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vaxo::core::scheduling
