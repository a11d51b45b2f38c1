// Arbitrary bytes as a run of datagrams that reach a simulator of three
// modules: each record is a 2-byte big-endian datagram length, then the
// datagram (cut at the end of the input). Every input starts from new
// modules; within it, what one datagram stores (names, families, hardware
// info of the module in bootloader mode, commands, pins, debug values)
// carries to the next.
//
// Two simulators of the same modules take every datagram. One is reached
// through the UDP server's own request entry, with no socket behind it, so
// its replies are encoded and then fail to send. The other is the endpoint
// the server hands requests to, behind the server's decoding, with replies
// caught and read back.
//
// The invariants: no crash, hang or sanitizer report; a datagram fails only
// with an input/output error (an undecodable frame, an unsent reply) or an
// argument error (a sub-address out of range, a name that would outgrow a
// reply); every reply is one exact frame, addressed from the answering
// module to the requester, that reads back into a message writing the same
// bytes, with the module's sender id; no module's stored identity outgrows
// what a lookup reply can carry, and a reply without an echo is never
// longer than the datagram a lookup reads.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/device/handlers/message_source.hpp"
#include "core/device/imitation_device.hpp"
#include "core/device/imitation_device_wrapper.hpp"
#include "core/device/network/udp_device_server.hpp"
#include "core/device/reply_limits.hpp"
#include "protocol/frame_format.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/proto_encoder.hpp"
#include "protocol/sub_header.hpp"
#include "util/errors.hpp"
#include "util/ip_address.hpp"
#include "util/report.hpp"
#include "wirelet/proto_sink.hpp"
#include "wirelet/proto_source.hpp"

namespace {

using vaxo::core::device::ImitationDevice;
using vaxo::core::device::ImitationDeviceWrapper;
using vaxo::core::device::ReplyLimits;
using vaxo::util::IpAddress;
using vaxo::util::SocketAddress;
using vaxo::protocol::FrameFormat;
using vaxo::protocol::ProtoDecoder;
using vaxo::protocol::ProtoEncoder;
using vaxo::protocol::SubHeader;
using vaxo::protocol::SubHeaderUtil;
using RootMessage = vaxo::protocol::protos::core::RootMessage;
using FirmwareInfo = vaxo::protocol::protos::core::FirmwareInfo;

constexpr std::size_t kModules = 3;
// The module that takes hardware info from requests.
constexpr std::size_t kBootloaderModule = 2;
constexpr std::size_t kMaxFrame = FrameFormat::kLengthSize + FrameFormat::kMaxPayload;

void require(bool condition) {
  if (!condition) std::abort();
}

class Silent final : public vaxo::util::report::Sink {
 public:
  void write(vaxo::util::report::Stream /*stream*/, std::string_view /*text*/) override {}
};

ImitationDeviceWrapper::DeviceList newModules() {
  ImitationDeviceWrapper::DeviceList modules;
  for (std::size_t i = 0; i < kModules; ++i) {
    modules.push_back(
        ImitationDevice::forSocketAddress(SocketAddress(IpAddress::v4(0x7F000001), static_cast<std::uint16_t>(16665))));
  }
  modules[0]->setFamily("Arm").setName("J1");
  modules[kBootloaderModule]->getDatabase().getMessage().getMutableFirmwareInfo().setMode(
      FirmwareInfo::FirmwareMode::BOOTLOADER);
  return modules;
}

// The failures a hostile datagram may cause; anything else is a fault.
template <class Run>
void expectedFailuresOnly(Run&& run) {
  try {
    run();
  } catch (const vaxo::util::IoError&) {
  } catch (const vaxo::util::IllegalArgumentError&) {
  }
}

// Reads every reply back as it is sent.
class ReplyChecker final : public vaxo::core::device::handlers::MessageSource::ResponseMethod {
 public:
  explicit ReplyChecker(ImitationDeviceWrapper& endpoint) : endpoint_(endpoint), buffer_(kMaxFrame + 64) {}

  void begin(std::int32_t requester, bool withEcho) {
    requester_ = requester;
    withEcho_ = withEcho;
  }

  // What the UDP server does with a reply, then the checks.
  void sendResponse(std::int32_t subAddress, const RootMessage& message) override {
    header_.clear();
    header_.setSourceSubAddress(SubHeaderUtil::checkedSubAddress(subAddress));
    header_.setDestSubAddress(SubHeaderUtil::checkedSubAddress(requester_));
    vaxo::wirelet::ProtoSink sink(buffer_);
    std::int32_t written = 0;
    try {
      written = ProtoEncoder::writeDelimitedTo(header_, message, sink);
    } catch (const vaxo::util::IllegalArgumentError&) {
      require(withEcho_);  // only the requester's own echo can outgrow a frame
      throw;
    }
    const std::span<const std::byte> frame(buffer_.data(), static_cast<std::size_t>(written));
    // A lookup reads no more: a longer reply would hide its module.
    require(withEcho_ || frame.size() <= static_cast<std::size_t>(ReplyLimits::kMaxDatagram));
    require(frame.size() >= 2 && (std::to_integer<std::size_t>(frame[0]) << 8 | std::to_integer<std::size_t>(frame[1])) ==
                                     frame.size() - 2);

    vaxo::wirelet::ProtoSource source(frame);
    ProtoDecoder::mergeDelimitedFrom(source, readHeader_, readBack_);
    require(source.isAtEnd());
    require(readHeader_.getSourceSubAddress() == subAddress && readHeader_.getDestSubAddress() == requester_);
    require(subAddress >= 0 && static_cast<std::size_t>(subAddress) < kModules);
    require(readBack_.hasSenderId() &&
            readBack_.getSenderId() ==
                endpoint_.getDevices()[static_cast<std::size_t>(subAddress)]->getDatabase().getMessage().getSenderId());

    rewritten_.resize(buffer_.size());
    vaxo::wirelet::ProtoSink sinkAgain(rewritten_);
    require(ProtoEncoder::writeDelimitedTo(header_, readBack_, sinkAgain) == written);
    require(std::equal(frame.begin(), frame.end(), rewritten_.begin()));
  }

  std::string toString() const override { return "ReplyChecker"; }

 private:
  ImitationDeviceWrapper& endpoint_;
  std::vector<std::byte> buffer_;
  std::vector<std::byte> rewritten_;
  SubHeader header_;
  SubHeader readHeader_;
  RootMessage readBack_;
  std::int32_t requester_ = 0;
  bool withEcho_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Silent silent;
  static const vaxo::util::report::ScopedSink quiet(silent);
  // Made once: the server's buffers are large. The modules are new for every input.
  static ImitationDeviceWrapper served;
  static vaxo::core::device::network::UdpDeviceServer server(IpAddress::v4(0x7F000001), 0, served);
  static std::vector<std::byte> replies(2 * kMaxFrame);
  static ImitationDeviceWrapper checked;
  static ReplyChecker checker(checked);
  static RootMessage request;
  static RootMessage response;
  static SubHeader header;

  served.setSenderIdBase(0x1234);
  served.setDevices(newModules());
  checked.setSenderIdBase(0x1234);
  checked.setDevices(newModules());
  const SocketAddress requester(IpAddress::v4(0x7F000001), 40000);
  vaxo::core::device::handlers::BasicMessageSource messageSource;
  messageSource.setProtocol(vaxo::core::device::handlers::MessageSource::Protocol::UDP)
      .setLocalAddress(std::nullopt)
      .setRemoteAddress(requester)
      .setOnResponse(&checker);

  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  std::size_t at = 0;
  std::int64_t rxTime = 1;
  while (at + 2 <= size) {
    const std::size_t declared = std::size_t{data[at]} << 8 | data[at + 1];
    at += 2;
    const std::size_t length = std::min(declared, size - at);
    const std::span<const std::byte> datagram(bytes + at, length);
    at += length;
    ++rxTime;

    {
      vaxo::wirelet::ProtoSource source(datagram);
      vaxo::wirelet::ProtoSink sink(replies);
      expectedFailuresOnly([&] { server.onRequest(rxTime, requester, source, sink); });
    }
    expectedFailuresOnly([&] {
      vaxo::wirelet::ProtoSource source(datagram);
      try {
        ProtoDecoder::mergeDelimitedFrom(source, header, request);
      } catch (...) {
        request.clear();
        throw;
      }
      checker.begin(header.hasSourceSubAddress() ? header.getSourceSubAddress() : 0, request.hasEcho());
      messageSource.setRxTimestamp(rxTime).setRemoteSubAddress(header.hasSourceSubAddress() ? header.getSourceSubAddress() : 0)
          .setLocalSubAddress(header.hasDestSubAddress() ? header.getDestSubAddress() : 0);
      struct CleanUp {
        ~CleanUp() {
          request.clear();
          response.clearQuick();
        }
      } cleanUp;
      checked.handleMessage(messageSource, request, response);
    });

    for (const ImitationDeviceWrapper* endpoint : {&served, &checked}) {
      for (const auto& module : endpoint->getDevices()) {
        require(module->getIdentitySize() <= ReplyLimits::kMaxIdentitySize);
      }
    }
  }
  return 0;
}
