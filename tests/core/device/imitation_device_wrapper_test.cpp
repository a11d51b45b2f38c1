#include "core/device/imitation_device_wrapper.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "device_test_support.hpp"
#include "util/errors.hpp"

namespace vaxo::core::device {
namespace {

using testing::kLoopbackModule;
using testing::RecordingResponse;
using testing::RootMessage;
using testing::sourceFor;

ImitationDeviceWrapper::DeviceList makeDevices(std::size_t n) {
  ImitationDeviceWrapper::DeviceList devices;
  devices.reserve(n);
  for (std::size_t i = 0; i < n; ++i) devices.push_back(ImitationDevice::forSocketAddress(kLoopbackModule));
  return devices;
}

RootMessage feedbackRequest() {
  RootMessage request;
  request.setRequestFeedback(true);
  return request;
}

// Keeps only the sub-addresses that answered.
class SubAddressResponse final : public handlers::MessageSource::ResponseMethod {
 public:
  void sendResponse(std::int32_t subAddress, const RootMessage& /*message*/) override {
    subAddresses.push_back(subAddress);
  }
  std::vector<std::int32_t> subAddresses;
};

// The sub-addresses whose modules answered a feedback request sent to target.
std::vector<std::int32_t> answering(ImitationDeviceWrapper& endpoint, std::int32_t target) {
  SubAddressResponse response;
  RootMessage reply;
  EXPECT_FALSE(endpoint.handleMessage(sourceFor(target, &response), feedbackRequest(), reply));
  // Walking every module leaves the reply empty for the next request.
  if (target == ImitationDeviceWrapper::kAllDevices) {
    EXPECT_EQ(reply.getPresenceBits(), 0);
  }
  return response.subAddresses;
}

TEST(ImitationDeviceWrapperTest, OneModuleAnswersZeroAndAllDevices) {
  ImitationDeviceWrapper endpoint;
  endpoint.setDevices(makeDevices(1));
  EXPECT_EQ(answering(endpoint, 0), std::vector<std::int32_t>{0});
  EXPECT_EQ(answering(endpoint, 16383), std::vector<std::int32_t>{0});
  EXPECT_TRUE(answering(endpoint, 1).empty());
  EXPECT_TRUE(answering(endpoint, -1).empty());
}

TEST(ImitationDeviceWrapperTest, AllDevicesAnswerInOrderWithTheirOwnIds) {
  ImitationDeviceWrapper endpoint;
  endpoint.setSenderIdBase(5);
  endpoint.setDevices(makeDevices(3));
  RecordingResponse response;
  RootMessage reply;
  endpoint.handleMessage(sourceFor(16383, &response), feedbackRequest(), reply);
  ASSERT_EQ(response.replies.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(response.replies[i].first, static_cast<std::int32_t>(i));
    EXPECT_EQ(response.replies[i].second.getSenderId(), 5U + (std::uint64_t{i} << 32));
    EXPECT_TRUE(response.replies[i].second.hasFeedback());
  }
  EXPECT_EQ(answering(endpoint, 2), std::vector<std::int32_t>{2});
}

TEST(ImitationDeviceWrapperTest, SenderIdsFollowTheBase) {
  ImitationDeviceWrapper endpoint;
  EXPECT_GE(endpoint.getSenderIdBase(), 0);
  EXPECT_LE(endpoint.getSenderIdBase(), 0x7FFFFFFF);
  endpoint.setDevices(makeDevices(3));
  endpoint.setSenderIdBase(5);
  const std::uint64_t expected[] = {5, (1ULL << 32) + 5, (1ULL << 33) + 5};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(endpoint.getDevices()[i]->getDatabase().getMessage().getSenderId(), expected[i]);
  }
}

TEST(ImitationDeviceWrapperTest, EmptyEndpointAnswersNothing) {
  ImitationDeviceWrapper endpoint;
  EXPECT_TRUE(answering(endpoint, 0).empty());
  EXPECT_TRUE(answering(endpoint, 16383).empty());
}

// Fails to send the reply of one sub-address, as a reply too large for a frame does.
class FailingResponse final : public handlers::MessageSource::ResponseMethod {
 public:
  explicit FailingResponse(std::int32_t failing) : failing_(failing) {}
  void sendResponse(std::int32_t subAddress, const RootMessage& /*message*/) override {
    if (subAddress == failing_) throw util::IllegalArgumentError("Message too large for a frame: 70000 bytes");
    subAddresses.push_back(subAddress);
  }
  std::vector<std::int32_t> subAddresses;

 private:
  std::int32_t failing_;
};

TEST(ImitationDeviceWrapperTest, AFailingModuleDoesNotSilenceTheOthers) {
  const std::vector<std::int32_t> others[] = {{1, 2}, {0, 2}, {0, 1}};
  for (std::int32_t failing = 0; failing < 3; ++failing) {
    ImitationDeviceWrapper endpoint;
    endpoint.setDevices(makeDevices(3));
    FailingResponse response(failing);
    RootMessage reply;
    EXPECT_THROW(endpoint.handleMessage(sourceFor(16383, &response), feedbackRequest(), reply),
                 util::IllegalArgumentError);
    EXPECT_EQ(response.subAddresses, others[failing]) << failing;
    EXPECT_EQ(reply.getPresenceBits(), 0);
  }
}

TEST(ImitationDeviceWrapperTest, ARequestEveryModuleFailsOnIsPassedOnWithAnEmptyReply) {
  ImitationDeviceWrapper endpoint;
  endpoint.setDevices(makeDevices(3));
  RootMessage request = feedbackRequest();
  request.getMutableCommand().getMutableActuatorCommand().getMutablePosition().setRevolutions(1);
  RecordingResponse response;
  RootMessage reply;
  EXPECT_THROW(endpoint.handleMessage(sourceFor(16383, &response), request, reply), util::IllegalArgumentError);
  EXPECT_TRUE(response.replies.empty());
  EXPECT_EQ(reply.getPresenceBits(), 0);
}

TEST(ImitationDeviceWrapperTest, OnlyTheFirst16382ModulesAreReachable) {
  ImitationDeviceWrapper endpoint;
  endpoint.setDevices(makeDevices(16383));
  EXPECT_EQ(answering(endpoint, 16381), std::vector<std::int32_t>{16381});
  EXPECT_TRUE(answering(endpoint, 16382).empty());
  const auto all = answering(endpoint, 16383);
  ASSERT_EQ(all.size(), 16382U);
  EXPECT_EQ(all.back(), 16381);
}

}  // namespace
}  // namespace vaxo::core::device
