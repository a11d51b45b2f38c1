#pragma once
// Datagrams for the view tests: a root message built with the generated
// setters, encoded by the message runtime and framed (length prefix, no
// sub-address header), and a comparison of doubles that treats NaN as a value.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "protocol/protos/core/root_message.hpp"

namespace vaxo::core::messages::testing {

using protocol::protos::core::RootMessage;

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline std::vector<std::byte> frame(const RootMessage& root) {
  const std::vector<std::byte> body = root.toByteArray();
  std::vector<std::byte> out(body.size() + 2);
  out[0] = static_cast<std::byte>(body.size() >> 8);
  out[1] = static_cast<std::byte>(body.size() & 0xFF);
  std::copy(body.begin(), body.end(), out.begin() + 2);
  return out;
}

inline std::vector<std::byte> frame(const std::function<void(RootMessage&)>& fill) {
  RootMessage root;
  fill(root);
  return frame(root);
}

// Equal bit for bit, or both NaN.
inline ::testing::AssertionResult sameDouble(double expected, double actual) {
  if ((std::isnan(expected) && std::isnan(actual)) ||
      std::bit_cast<std::uint64_t>(expected) == std::bit_cast<std::uint64_t>(actual)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

}  // namespace vaxo::core::messages::testing
