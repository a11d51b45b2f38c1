// Counts every operator new while one view decodes, reads and copies into a
// record, datagram after datagram, replies whose texts are no UTF-8 and whose
// positions lack their offset: after a warm-up, none may allocate, and the
// reports of those fields are made once.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string_view>

#include "allocation_counter.hpp"
#include "core/messages/nano/nano_info.hpp"
#include "core/messages/simple/simple_records.hpp"
#include "view_test_support.hpp"

namespace vaxo::core::messages {
namespace {

using testing::frame;
using testing::RootMessage;

void setBytes(wirelet::Utf8String& field, std::string_view bytes) {
  const std::span<std::byte> out = field.setSize(static_cast<std::int32_t>(bytes.size()));
  std::memcpy(out.data(), bytes.data(), bytes.size());
}

TEST(NanoInfoAllocationTest, MalformedFieldsAllocateNothingOnceWarm) {
  RootMessage root;
  root.setSenderId(5);
  setBytes(root.getMutableSettings().getMutableName().getMutableName(), "J\xFF" "1");
  setBytes(root.getMutableSettings().getMutableName().getMutableFamily(), "A\xC3(rm");
  setBytes(root.getMutableHardwareInfo().getMutableSerialNumber(), "S-\x80");
  root.getMutableHardwareInfo().setMechanicalType("Imitation");
  root.getMutableSettings().getMutableActuator().getMutableMinPosition().setRevolutions(1);
  root.getMutableFeedback().getMutableActuatorFeedback().getMutableMotorPosition().setRevolutions(2);
  const auto bytes = frame(root);

  nano::NanoInfo view;
  simple::SimpleInfo record;
  const auto receive = [&] {
    ASSERT_TRUE(view.parseFrom(1, bytes));
    record.copyFrom(view);
    view.clear();
  };
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) receive();  // the text cache, the record's texts and the one-time reports
  const std::uint64_t allocations = ::vaxo::testing::allocationsDuring([&] {
    for (int i = 0; i < 1000; ++i) receive();
  });
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(allocations, 0U);
  EXPECT_EQ(record.getName(), "J\xEF\xBF\xBD" "1");
  EXPECT_EQ(record.getFamily(), "A\xEF\xBF\xBD(rm");
  EXPECT_EQ(record.getHardwareInfo().getSerialNumber(), "S-\xEF\xBF\xBD");
  EXPECT_EQ(record.getHardwareInfo().getMechanicalType(), "Imitation");
  // Five fields, each told of once over 1003 datagrams.
  std::size_t lines = 0;
  for (const char c : told) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 5U) << told;
}

}  // namespace
}  // namespace vaxo::core::messages
