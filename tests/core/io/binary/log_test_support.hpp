#pragma once
// What the vaxolog tests share: the error kinds of the fixture sidecars,
// matched against a thrown exception, and the header a reader hands out
// against the one the fixture says it wrote.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/io/binary/raw/channel_errors.hpp"
#include "core/io/binary/vaxolog/log_errors.hpp"
#include "core/io/binary/vaxolog/log_format.hpp"
#include "log_fixtures.hpp"
#include "util/errors.hpp"
#include "wirelet/proto_errors.hpp"

namespace vaxo::core::io::binary::vaxolog {

// Whether the failure is of the sidecar's kind and carries its message.
inline ::testing::AssertionResult failedAs(std::exception_ptr failure, const vaxo::testing::FixtureOutcome& expected) {
  if (!failure) return ::testing::AssertionFailure() << "nothing failed; expected " << expected.kind;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    bool kind = false;
    const std::string& k = expected.kind;
    if (k == "eof") kind = dynamic_cast<const raw::EndOfFileError*>(&e) != nullptr;
    if (k == "index") kind = dynamic_cast<const util::IndexOutOfBoundsError*>(&e) != nullptr;
    if (k == "state") kind = dynamic_cast<const util::IllegalStateError*>(&e) != nullptr;
    if (k == "argument") kind = dynamic_cast<const util::IllegalArgumentError*>(&e) != nullptr;
    if (k == "negative") {
      kind = dynamic_cast<const util::NegativeSizeError*>(&e) != nullptr ||
             dynamic_cast<const wirelet::InvalidProtocolBufferException*>(&e) != nullptr;
    }
    if (k == "truncated") kind = dynamic_cast<const wirelet::InvalidProtocolBufferException*>(&e) != nullptr;
    // Named after the file, whose path the sidecar does not know.
    const bool named = k == "notalog";
    if (named) kind = dynamic_cast<const NotALogError*>(&e) != nullptr;
    // The file's name first, then what was cut.
    const bool nameFirst = k == "cutheader";
    if (nameFirst) kind = dynamic_cast<const raw::EndOfFileError*>(&e) != nullptr;
    if (!kind) return ::testing::AssertionFailure() << "not a " << k << " error: " << typeid(e).name() << " " << e.what();
    const std::string_view what = e.what();
    const bool matches = named       ? what.starts_with(expected.message) && what.ends_with(".vaxolog")
                         : nameFirst ? what.ends_with(".vaxolog " + expected.message)
                                     : expected.message == what;
    if (!matches) {
      return ::testing::AssertionFailure() << "message \"" << e.what() << "\", expected \"" << expected.message << "\"";
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "not a std::exception";
}

// The header's map, start time and time offset against the fixture's.
inline void expectHeader(const LogHeader& header, const vaxo::testing::LogFixture& log) {
  ASSERT_EQ(header.getAddressMap()->size(), static_cast<std::int32_t>(log.addresses.size()));
  for (std::size_t i = 0; i < log.addresses.size(); ++i) {
    EXPECT_EQ(static_cast<std::int64_t>(header.getAddressMap()->getAddresses()[i].toLong()), log.addresses[i]);
  }
  EXPECT_EQ(header.getStartTime(), log.startTime);
  EXPECT_EQ(header.getAbsoluteTimeOffset(), log.absoluteTimeOffset);
  EXPECT_EQ(header.hasAbsoluteTimeOffset(), log.hasAbsoluteTimeOffset);
}

}  // namespace vaxo::core::io::binary::vaxolog
