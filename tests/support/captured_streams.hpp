#pragma once
// What an action writes to standard output and standard error.

#include <gtest/gtest.h>

#include <string>

namespace vaxo::testing {

struct Streams {
  std::string out;
  std::string err;
};

template <class F>
Streams captured(F&& action) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  action();
  Streams streams;
  streams.out = ::testing::internal::GetCapturedStdout();
  streams.err = ::testing::internal::GetCapturedStderr();
  return streams;
}

}  // namespace vaxo::testing
