#pragma once
// A stand-in for modules in tests and benchmarks: one LoopbackPeer on
// 127.0.0.1 that answers every info request with one info frame per module
// it holds, each from the module's sub-address, as a gateway or simulator
// does. A request to sub-address 16383 reaches every module, any other only
// the module of that sub-address. It never sends anywhere but back to the
// requesting loopback socket. The answering thread stops with the object.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "loopback_peer.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/proto_encoder.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "protocol/sub_header.hpp"
#include "wirelet/proto_sink.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::testing {

struct FakeModule {
  std::int32_t subAddress = 0;
  std::optional<std::uint64_t> senderId;
  std::string family;
  std::string name;
  std::string serial;
  std::string type;
  std::optional<std::uint64_t> mac;
  std::optional<std::uint32_t> ip;  // the module's own address, as it reports it
  std::uint64_t txTime = 0;
};

// A module with the identity fields most tests need.
inline FakeModule fakeModule(std::int32_t subAddress, std::optional<std::uint64_t> senderId, std::string family,
                             std::string name, std::string serial = "") {
  FakeModule module;
  module.subAddress = subAddress;
  module.senderId = senderId;
  module.family = std::move(family);
  module.name = std::move(name);
  module.serial = std::move(serial);
  return module;
}

class FakeEndpoint {
 public:
  using RootMessage = protocol::protos::core::RootMessage;

  explicit FakeEndpoint(std::vector<FakeModule> modules) : modules_(std::move(modules)) {
    socket_.enlargeBuffers();
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeEndpoint() {
    stop_ = true;
    thread_.join();
  }
  FakeEndpoint(const FakeEndpoint&) = delete;
  FakeEndpoint& operator=(const FakeEndpoint&) = delete;

  std::uint16_t port() const { return socket_.port(); }
  // Datagrams received so far, requests or not.
  int received() const { return received_.load(); }
  // The destination sub-address of every request received, in order.
  std::vector<std::int32_t> requestSubAddresses() const {
    std::vector<std::int32_t> copy;
    while (lock_.exchange(true)) {
    }
    copy = subAddresses_;
    lock_.store(false);
    return copy;
  }

  static RootMessage infoOf(const FakeModule& module) {
    RootMessage reply;
    if (module.senderId) reply.setSenderId(*module.senderId);
    if (module.txTime != 0) reply.setTxTime(module.txTime);
    if (!module.family.empty()) reply.getMutableSettings().getMutableName().setFamily(module.family);
    if (!module.name.empty()) reply.getMutableSettings().getMutableName().setName(module.name);
    if (!module.serial.empty()) reply.getMutableHardwareInfo().setSerialNumber(module.serial);
    if (!module.type.empty()) reply.getMutableHardwareInfo().setMechanicalType(module.type);
    if (module.mac) reply.getMutableEthernetInfo().setMacAddress(*module.mac);
    if (module.ip) reply.getMutableEthernetInfo().setIpAddress(*module.ip);
    return reply;
  }

 private:
  void serve() {
    std::vector<std::byte> out(1500);
    protocol::SubHeader header;
    RootMessage request;
    std::vector<RootMessage> replies;
    for (const FakeModule& module : modules_) replies.push_back(infoOf(module));
    while (!stop_) {
      const std::optional<LoopbackPeer::Datagram> datagram = socket_.receive(20);
      if (!datagram || datagram->bytes.empty()) continue;
      received_.fetch_add(1);
      std::int32_t destination = 0;
      try {
        wirelet::ProtoSource source(std::span<const std::byte>(datagram->bytes));
        protocol::ProtoDecoder::mergeDelimitedFrom(source, header, request);
        destination = header.getDestSubAddress();
      } catch (const std::exception&) {
        continue;
      }
      while (lock_.exchange(true)) {
      }
      subAddresses_.push_back(destination);
      lock_.store(false);
      if (!request.hasRequestHardwareInfo()) continue;
      for (std::size_t i = 0; i < modules_.size(); ++i) {
        if (destination != 16383 && destination != modules_[i].subAddress) continue;
        protocol::SubHeader source;
        if (modules_[i].subAddress != 0) source.setSourceSubAddress(modules_[i].subAddress);
        wirelet::ProtoSink sink(out);
        const std::int32_t size = protocol::ProtoEncoder::writeDelimitedTo(source, replies[i], sink);
        socket_.replyTo(*datagram, out.data(), static_cast<std::size_t>(size));
      }
    }
  }

  std::vector<FakeModule> modules_;
  LoopbackPeer socket_;
  std::atomic<bool> stop_{false};
  std::atomic<int> received_{0};
  mutable std::atomic<bool> lock_{false};
  std::vector<std::int32_t> subAddresses_;  // under lock_
  std::thread thread_;
};

}  // namespace vaxo::testing
