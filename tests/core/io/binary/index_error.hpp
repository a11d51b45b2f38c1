#pragma once
// The text of the IndexOutOfBoundsError a call throws, for the channel tests
// to compare with the exact text expected; "no error" when it throws none.
// Any other exception goes on to the test.

#include <string>

#include "util/errors.hpp"

namespace vaxo::testing {

template <typename Call>
std::string indexErrorOf(Call call) {
  try {
    call();
  } catch (const vaxo::util::IndexOutOfBoundsError& error) {
    return error.what();
  }
  return "no error";
}

}  // namespace vaxo::testing
