#pragma once
// What a command that runs a device lookup needs in a test to stay off the
// real network: the host's interfaces as a fake list holding one loopback
// interface (up, or down to leave the lookup without targets), the fake
// module endpoint on 127.0.0.1 (FakeEndpoint, fakeModule) and a run of the
// command line with both console streams captured. Header only.
//
//   FakeEndpoint endpoint({fakeModule(1, 11, "Arm", "Base")});
//   const LoopbackInterfaces interfaces(/*up=*/true);
//   command->setInterfaces(interfaces);  // then runCaptured(line, {"lookup"})

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_endpoint.hpp"
#include "gui/tools/cli/parser/command_line.hpp"
#include "util/ip_address.hpp"
#include "util/network/network_interface.hpp"

namespace vaxo::testing {

inline constexpr vaxo::util::IpAddress kLoopbackAddress = vaxo::util::IpAddress::v4(0x7F000001);

// The host as the lookup sees it: interface "lo", loopback, with 127.0.0.1
// and no broadcast address.
class LoopbackInterfaces final : public vaxo::util::network::InterfaceEnumerator {
 public:
  explicit LoopbackInterfaces(bool up) {
    auto lo = std::make_shared<vaxo::util::network::InterfaceSnapshot>();
    lo->name = "lo";
    lo->up = up;
    lo->loopback = true;
    lo->interfaceAddresses = {{kLoopbackAddress, std::nullopt, 8}};
    list_.push_back(lo);
  }
  vaxo::util::network::InterfaceList getNetworkInterfaces() const override { return list_; }

 private:
  vaxo::util::network::InterfaceList list_;
};

// Exit code and the texts of both console streams of one run.
struct CapturedRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline CapturedRun runCaptured(gui::tools::cli::parser::CommandLine& line, const std::vector<std::string>& arguments) {
  CapturedRun run;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  run.code = line.execute(arguments);
  run.out = ::testing::internal::GetCapturedStdout();
  run.err = ::testing::internal::GetCapturedStderr();
  return run;
}

}  // namespace vaxo::testing
