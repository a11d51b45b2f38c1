// Datagrams no module should send: cut short, bytes flipped, lengths that
// claim more than there is, wrong wire types, noise. Decoding must report
// and return false or succeed, never crash or throw; every getter of every
// view must then read without throwing; and a datagram that decoded must
// copy into a record.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/messages/nano/nano_info.hpp"
#include "core/messages/simple/simple_records.hpp"
#include "read_everything.hpp"
#include "view_test_support.hpp"

namespace vaxo::core::messages::testing {
namespace {

std::vector<std::byte> infoDatagram() {
  return frame([](RootMessage& r) {
    r.setSenderId(0x55).setNumErrors(2);
    r.getMutableSettings().getMutableName().setName("hip").setFamily("leg");
    r.getMutableSettings().getMutableActuator().getMutableMinPosition().setRevolutions(7).setOffset(0.25f);
    r.getMutableSettings().getMutableMotorDriver().getMutableEncoders().setTorqueSource(2);
    r.getMutableHardwareInfo().setSerialNumber("S1");
    r.getMutableEthernetInfo().setMacAddress(0x1234).setFirstDistalId(3).getMutableMoreDistalIds().add(4);
    auto& f = r.getMutableFeedback();
    f.getMutableActuatorFeedback().getMutableMotorPosition().setRevolutions(-2).setOffset(1.0f);
    f.getMutableActuatorFeedback().setVelocity(3.0f);
    f.getMutableIoFeedback().getMutableB().getMutablePin4().setIntValue(-9);
    f.getMutableGps().setTimestamp(-1);
    r.getMutableDebug().setUnit2("rad").getMutableBytesPayloads().add(std::as_bytes(std::span("z", 1)));
    r.getMutableModuleState().setNeedsReset(true);
  });
}

class NanoInfoHostileTest : public ::testing::Test {
 protected:
  // Decodes, reads everything, and copies when the decode succeeded.
  void survive(std::span<const std::byte> datagram) {
    bool decoded = false;
    EXPECT_NO_THROW(decoded = view_.parseFrom(1, datagram));
    EXPECT_NO_THROW(readEverything(view_));
    if (decoded) {
      EXPECT_EQ(view_.getMalformation(), "");
      EXPECT_NO_THROW(record_.copyFrom(view_));
    }
    decodedCount_ += decoded ? 1 : 0;
  }

  void SetUp() override { ::testing::internal::CaptureStderr(); }
  void TearDown() override { ::testing::internal::GetCapturedStderr(); }

  nano::NanoInfo view_;
  simple::SimpleInfo record_;
  int decodedCount_ = 0;
};

TEST_F(NanoInfoHostileTest, EveryTruncation) {
  const auto bytes = infoDatagram();
  for (std::size_t n = 0; n <= bytes.size(); ++n) survive(std::span(bytes).first(n));
  // Only the whole datagram decodes; cut frames claim more than they hold.
  EXPECT_EQ(decodedCount_, 1);
}

TEST_F(NanoInfoHostileTest, EveryByteFlippedAndShortened) {
  const auto bytes = infoDatagram();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (const std::byte mask : {std::byte{0xFF}, std::byte{0x80}, std::byte{0x07}}) {
      auto mutated = bytes;
      mutated[i] ^= mask;
      survive(mutated);
      // The same mutation inside a frame whose length fits what is left.
      if (bytes.size() > 3) {
        mutated.resize(bytes.size() - 3);
        mutated[0] = static_cast<std::byte>((mutated.size() - 2) >> 8);
        mutated[1] = static_cast<std::byte>((mutated.size() - 2) & 0xFF);
        survive(mutated);
      }
    }
  }
}

TEST_F(NanoInfoHostileTest, LengthsThatClaimTooMuch) {
  // Root field 20 (settings) with a huge length, then little data.
  const std::vector<std::byte> huge = {std::byte{0x00}, std::byte{0x08}, std::byte{0xA2}, std::byte{0x01},
                                       std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF},
                                       std::byte{0x0F}, std::byte{0x00}};
  survive(huge);
  // A negative 32-bit length and an eleven-byte varint.
  const std::vector<std::byte> negative = {std::byte{0x00}, std::byte{0x07}, std::byte{0xA2}, std::byte{0x01},
                                           std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF},
                                           std::byte{0x8F}};
  survive(negative);
  std::vector<std::byte> longVarint = {std::byte{0x00}, std::byte{0x0C}, std::byte{0x08}};
  longVarint.insert(longVarint.end(), 10, std::byte{0xFF});
  survive(longVarint);
  // Nesting far below the limit: feedback in feedback through unknown groups.
  std::vector<std::byte> deep = {std::byte{0x00}, std::byte{0xC8}};
  for (int i = 0; i < 100; ++i) deep.push_back(std::byte{0x5B});  // start group, field 11
  for (int i = 0; i < 100; ++i) deep.push_back(std::byte{0x5C});
  survive(deep);
  EXPECT_EQ(decodedCount_, 0);
}

TEST_F(NanoInfoHostileTest, WrongWireTypes) {
  // Each known field of the root as every wire type, followed by a few bytes.
  for (const int field : {1, 3, 5, 8, 10, 11, 14, 20, 31, 90, 100, 102, 1010, 1012, 1015, 1016}) {
    for (int type = 0; type < 8; ++type) {
      std::vector<std::byte> datagram = {std::byte{0}, std::byte{0}};
      std::uint32_t tag = static_cast<std::uint32_t>(field << 3 | type);
      while (tag >= 0x80) {
        datagram.push_back(static_cast<std::byte>(tag | 0x80));
        tag >>= 7;
      }
      datagram.push_back(static_cast<std::byte>(tag));
      for (const int b : {0x05, 0x08, 0x01, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00}) datagram.push_back(static_cast<std::byte>(b));
      datagram[1] = static_cast<std::byte>(datagram.size() - 2);
      survive(datagram);
    }
  }
}

TEST_F(NanoInfoHostileTest, Noise) {
  std::mt19937 random(4711);
  const auto base = infoDatagram();
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::byte> datagram = base;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % datagram.size();
      datagram[at] = static_cast<std::byte>(random());
    }
    if (random() % 2 == 0) {
      datagram.resize(random() % (datagram.size() + 1));
    }
    survive(datagram);
  }
  EXPECT_GT(decodedCount_, 0);
}

}  // namespace
}  // namespace vaxo::core::messages::testing
