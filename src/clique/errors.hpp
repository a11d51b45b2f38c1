#pragma once
// The error kinds of the styling library beyond the core ones
// (vaxo::util::IllegalArgumentError, IllegalStateError). The library catches
// nothing: its errors reach the caller as thrown.

#include <stdexcept>

namespace vaxo::clique {

// An element that an operation needs is not there (a row before the headers).
class NoSuchElementError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

}  // namespace vaxo::clique
