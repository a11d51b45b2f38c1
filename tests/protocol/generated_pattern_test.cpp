// The generated message pattern itself, on generated classes: presence,
// clearing, copying, merging, equality, the parse loop's rules, and that
// nothing of a failed or cleared message comes back with the next input.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "byte_builders.hpp"
#include "protocol/message_codec.hpp"
#include "protocol/protos/control/command.hpp"
#include "protocol/protos/core/module_state.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "protocol/protos/message_internals.hpp"
#include "protocol/protos/types/spatial.hpp"
#include "util/errors.hpp"
#include "wirelet/proto_errors.hpp"

namespace vaxo::protocol::protos {
namespace {

using core::ModuleState;
using core::RootMessage;
using testing::fromHex;
using testing::toHex;

template <class M>
std::string hexOf(const M& message) {
  return toHex(MessageCodec::encode(message));
}

void merge(std::string_view hex, wirelet::ProtoMessage& message) { MessageCodec::mergeFrom(fromHex(hex), message); }

std::string failureOf(std::string_view hex, wirelet::ProtoMessage& message) {
  try {
    merge(hex, message);
  } catch (const wirelet::InvalidProtocolBufferException& e) {
    return e.what();
  }
  return "";
}

constexpr const char* kTruncated =
    "While parsing a protocol message, the input ended unexpectedly in the middle of a field.  This could mean "
    "either than the input has been truncated or that an embedded message misreported its own length.";

struct FailureCase {
  const char* input;
  const char* error;
};

TEST(GeneratedPatternTest, MalformedInput) {
  static constexpr FailureCase kCases[] = {
      {"00", "Protocol message contained an invalid tag (zero)."},
      {"60 01 07", "Protocol message contained an invalid tag (zero)."},
      {"72 01 0C", "Protocol message end-group tag did not match expected tag."},
      {"0F", "Protocol message tag had invalid wire type."},
      {"72 05 08", kTruncated},
      {"60 FF FF FF FF FF FF FF FF FF FF 01", "ProtoSource encountered a malformed varint."},
      {"72 FF FF FF FF 0F", "ProtoSource encountered an embedded string or message which claimed to have negative size."},
  };
  for (const FailureCase& c : kCases) {
    SCOPED_TRACE(c.input);
    RootMessage root;
    EXPECT_EQ(failureOf(c.input, root), c.error);
  }
}

TEST(GeneratedPatternTest, NestingDeeperThanTheLimitFails) {
  // Our schemas nest no deeper than a few levels, so nest unknown groups,
  // which the parse skips level by level under the same limit.
  std::string deep;
  for (int i = 0; i < 70; ++i) deep += "0B ";
  RootMessage root;
  EXPECT_EQ(failureOf(deep, root),
            "Protocol message had too many levels of nesting.  May be malicious.  Use ProtoSink.setRecursionLimit() "
            "to increase the depth limit.");
}

TEST(GeneratedPatternTest, PresenceIsTheBitAlone) {
  types::Vector3 v;
  EXPECT_TRUE(std::isnan(v.getX()));
  EXPECT_FALSE(v.hasX());
  v.setX(std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(v.hasX());
  EXPECT_EQ(hexOf(v), "15 00 00 C0 7F");

  RootMessage root;
  (void)root.getCommand().getLed();
  EXPECT_FALSE(root.hasCommand());
  root.getMutableCommand();
  EXPECT_TRUE(root.hasCommand());
  EXPECT_EQ(hexOf(root), "52 00");
}

TEST(GeneratedPatternTest, ClearOfAnEmptyMessageTouchesNothing) {
  ModuleState state;
  state.getSerializedSize();
  state.clear();
  EXPECT_EQ(state.getCachedSize(), 0);
  state.setTemperature(1);
  state.clear();
  EXPECT_EQ(state.getPresenceBits(), 0);
  EXPECT_EQ(state.getTemperature(), 0);
}

TEST(GeneratedPatternTest, QuickClearLeavesStaleValuesInvisible) {
  types::Vector3 v;
  v.setX(1.5f).setY(2.5f);
  v.clearQuick();
  EXPECT_EQ(v.getX(), 1.5f);
  v.setY(2.5f);
  types::Vector3 fresh;
  fresh.setY(2.5f);
  EXPECT_TRUE(v.equals(fresh));
  EXPECT_EQ(hexOf(v), "1D 00 00 20 40");
  v.clear();
  EXPECT_TRUE(std::isnan(v.getX()));
}

TEST(GeneratedPatternTest, FloatEquality) {
  types::Vector3 a;
  types::Vector3 b;
  a.setX(std::numeric_limits<float>::quiet_NaN());
  b.setX(-std::numeric_limits<float>::signaling_NaN());
  EXPECT_TRUE(a.equals(b));
  a.setX(0.0f);
  b.setX(-0.0f);
  EXPECT_FALSE(a.equals(b));
  EXPECT_FALSE(a == b);
}

TEST(GeneratedPatternTest, NegativeInt32TakesTenBytes) {
  control::Command command;
  command.setLifetimeMs(-1);
  EXPECT_EQ(hexOf(command), "10 FF FF FF FF FF FF FF FF FF 01");
  control::Command back;
  merge(hexOf(command), back);
  EXPECT_EQ(back.getLifetimeMs(), -1);
}

TEST(GeneratedPatternTest, KnownNumberWithAnotherWireTypeIsSkipped) {
  ModuleState state;
  state.setTemperature(2);
  merge("0D 01 00 00 00 0A 00", state);
  EXPECT_EQ(state.getTemperature(), 2);
  EXPECT_EQ(hexOf(state), "08 02");
}

TEST(GeneratedPatternTest, EmptyNestedChildTravelsAsZeroLength) {
  RootMessage root;
  merge("72 00", root);
  EXPECT_TRUE(root.hasModuleState());
  EXPECT_EQ(root.getModuleState().getPresenceBits(), 0);
  EXPECT_EQ(hexOf(root), "72 00");
}

TEST(GeneratedPatternTest, FieldNumberOrderAndHasBitOrderReadAlike) {
  // Google writes field-number order (the parse's fast path); we write has-bit order.
  ModuleState ascending;
  merge("08 01 10 02 18 01 48 01 7A 02 18 01 A0 01 01", ascending);
  ModuleState shuffled;
  merge("A0 01 01 7A 02 18 01 48 01 18 01 10 02 08 01", shuffled);
  EXPECT_TRUE(ascending.equals(shuffled));
  EXPECT_EQ(hexOf(ascending), "08 01 10 02 18 01 48 01 A0 01 01 7A 02 18 01");
}

TEST(GeneratedPatternTest, OverlongTagsOfTheNextFieldReadLikeShortOnes) {
  // The parse matches the next field's tag on its shortest bytes; longer
  // encodings of the same tag (valid varints) must land in the same fields.
  ModuleState shortest;
  merge("08 01 10 02 18 01 48 01 7A 02 18 01 A0 01 01", shortest);
  ModuleState overlong;
  merge("08 01 90 00 02 98 80 00 01 C8 00 01 7A 03 98 00 01 A0 81 00 01", overlong);
  EXPECT_TRUE(shortest.equals(overlong));
  // A tag cut off by the nested message's end is not taken from the bytes after it.
  EXPECT_EQ(failureOf("7A 02 18 A0 01", overlong), kTruncated);
}

TEST(GeneratedPatternTest, CopyAndAssignmentAreDeep) {
  RootMessage source;
  merge("08 07 72 04 08 01 7A 00", source);
  RootMessage copy(source);
  EXPECT_TRUE(copy.equals(source));
  copy.getMutableModuleState().getMutableMotorDriverFaults().setConfigFault(true);
  EXPECT_FALSE(source.getModuleState().getMotorDriverFaults().hasConfigFault());
  copy = source;
  EXPECT_TRUE(copy.equals(source));
  EXPECT_THROW(copy.copyFrom(static_cast<const wirelet::ProtoMessage&>(ModuleState())), std::bad_cast);
  EXPECT_FALSE(copy.equals(static_cast<const wirelet::ProtoMessage&>(ModuleState())));
}

TEST(GeneratedPatternTest, MergeSetsTheParentEvenForAnEmptyChild) {
  RootMessage target;
  RootMessage other;
  other.getMutableFeedback();
  target.mergeFrom(other);
  EXPECT_TRUE(target.hasFeedback());
  target.mergeFrom(target);
  EXPECT_EQ(hexOf(target), "5A 00");
}

// A child that failed half way must not bring its values back: the parent's
// presence is set before the child is read, so the owner's clear reaches it.
// The lengths hold, so the child is entered: it reads its temperature and a
// whole grandchild, and then fails on a flag cut off at its end.
TEST(GeneratedPatternTest, FailedChildIsClearedWithItsParent) {
  RootMessage root;
  EXPECT_EQ(failureOf("72 08 08 01 7A 03 7A 01 61 48", root), kTruncated);
  // The child and the grandchild were entered and keep what they read.
  EXPECT_EQ(root.getModuleState().getTemperature(), 1);
  ASSERT_EQ(root.getModuleState().getMotorDriverFaults().getVerboseDetails().length(), 1);
  EXPECT_EQ(root.getModuleState().getMotorDriverFaults().getVerboseDetails().get(0), "a");
  root.clear();
  merge("08 01", root);
  EXPECT_EQ(hexOf(root), "08 01");
  root.getMutableModuleState();
  EXPECT_EQ(root.getModuleState().getPresenceBits(), 0);
  EXPECT_EQ(root.getModuleState().getMotorDriverFaults().getVerboseDetails().length(), 0);
}

TEST(GeneratedPatternTest, FailedRepeatedRunIsClearedWithItsMessage) {
  core::MotorDriverFaults faults;
  EXPECT_EQ(failureOf("7A 01 61 7A 05 62", faults), kTruncated);
  EXPECT_TRUE(faults.hasVerboseDetails());
  faults.clear();
  merge("7A 01 63", faults);
  ASSERT_EQ(faults.getVerboseDetails().length(), 1);
  EXPECT_EQ(faults.getVerboseDetails().get(0), "c");
}

TEST(GeneratedPatternTest, ClearingANestedFieldClearsTheChild) {
  RootMessage root;
  root.getMutableModuleState().setTemperature(3);
  root.clearModuleState();
  EXPECT_FALSE(root.hasModuleState());
  root.getMutableModuleState();
  EXPECT_FALSE(root.getModuleState().hasTemperature());
  EXPECT_EQ(hexOf(root), "72 00");
}

TEST(GeneratedPatternTest, ClearedScalarTakesItsDefault) {
  core::FirmwareInfo info;
  info.setMode(core::FirmwareInfo::FirmwareMode::APPLICATION);
  info.clearMode();
  EXPECT_EQ(info.getMode(), core::FirmwareInfo::FirmwareMode::OTHER.getNumber());
  EXPECT_FALSE(info.hasMode());
}

// A child changed after the measurement writes another count than its
// length prefix says: reported, not sent as a broken message.
TEST(GeneratedPatternTest, ChildChangedAfterMeasurementIsReported) {
  RootMessage root;
  root.getMutableModuleState().setTemperature(1);
  EXPECT_EQ(MessageInternals::measure(root), 4);
  root.getMutableModuleState().setDrivetrain(2);
  std::vector<std::byte> out(512);
  EXPECT_THROW(MessageInternals::writeRaw(root, out.data(), out.data() + out.size()), ::vaxo::util::IllegalStateError);
  EXPECT_EQ(hexOf(root), "72 04 08 01 10 02");
}

TEST(GeneratedPatternTest, RawWriterAndSinkAgreeWhateverTheRoom) {
  RootMessage root;
  merge("08 05 60 01 72 04 08 01 10 02 A2 01 02 0A 00", root);
  const std::vector<std::byte> viaSink = root.toByteArray();
  for (std::size_t room : {viaSink.size(), viaSink.size() + 1, viaSink.size() + 300}) {
    std::vector<std::byte> out(room);
    ASSERT_EQ(MessageCodec::encode(root, out), viaSink.size());
    EXPECT_EQ(std::vector<std::byte>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(viaSink.size())), viaSink);
  }
  std::vector<std::byte> small(viaSink.size() - 1);
  EXPECT_THROW(MessageCodec::encode(root, small), ::vaxo::util::IllegalArgumentError);
}

}  // namespace
}  // namespace vaxo::protocol::protos
