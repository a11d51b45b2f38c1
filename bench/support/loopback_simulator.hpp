#pragma once
// Simulated modules behind the simulator's own UDP device server on
// 127.0.0.1 (an ephemeral port), served on a thread of its own from
// construction until destruction.

#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

#include "core/device/imitation_device_wrapper.hpp"
#include "core/device/network/udp_device_server.hpp"

namespace vaxo::bench {

class LoopbackSimulator {
 public:
  static inline const vaxo::util::IpAddress kLoopback = vaxo::util::IpAddress::v4(0x7F000001);

  explicit LoopbackSimulator(core::device::ImitationDeviceWrapper::DeviceList devices,
                             std::optional<std::int64_t> senderIdBase = std::nullopt)
      : server_(kLoopback, 0, endpoint_) {
    if (senderIdBase) endpoint_.setSenderIdBase(*senderIdBase);
    endpoint_.setDevices(std::move(devices));
    thread_ = std::thread([this] { server_.run(); });
    while (server_.getLocalPort() == 0) std::this_thread::yield();
  }
  ~LoopbackSimulator() {
    server_.close();
    thread_.join();
  }
  LoopbackSimulator(const LoopbackSimulator&) = delete;
  LoopbackSimulator& operator=(const LoopbackSimulator&) = delete;

  std::uint16_t port() const { return server_.getLocalPort(); }

 private:
  core::device::ImitationDeviceWrapper endpoint_;
  core::device::network::UdpDeviceServer server_;
  std::thread thread_;
};

}  // namespace vaxo::bench
