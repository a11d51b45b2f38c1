// Writes examples/run.vaxolog, the sample log of the log commands, through
// the library's own log writer: three modules on 192.0.2.2 (sub-addresses
// 0 to 2, the simulated modules of the private network of
// scripts/private-network), their info replies once, then three seconds of
// feedback at 50 Hz from each. Every value is made from exact binary
// fractions, so the file is the same byte for byte on every machine and a
// test can compare it with the committed one.
//
//   make_sample_log examples/run.vaxolog

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "core/io/binary/vaxolog/log_format.hpp"
#include "core/io/binary/vaxolog/vaxo_log_writer.hpp"
#include "core/ipc/network/address_map.hpp"
#include "core/ipc/network/device_address.hpp"
#include "protocol/position_conversion.hpp"
#include "protocol/proto_encoder.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "protocol/sub_header.hpp"
#include "util/ip_address.hpp"
#include "wirelet/proto_sink.hpp"

namespace {

namespace vaxolog = vaxo::core::io::binary::vaxolog;
using vaxo::core::ipc::network::AddressMap;
using vaxo::core::ipc::network::DeviceAddress;
using vaxo::protocol::protos::core::RootMessage;

constexpr std::uint32_t kModuleIp = 0xC0000202;  // 192.0.2.2
constexpr int kModules = 3;
constexpr std::int64_t kStartTime = 1'000'000;  // local microseconds
// 2026-01-15 12:00:00 UTC, less the local start time.
constexpr std::int64_t kTimeOffset = 1'768'478'400'000'000 - kStartTime;
constexpr std::int64_t kPeriod = 20'000;  // 50 Hz
constexpr int kSamples = 150;             // three seconds
constexpr std::array<const char*, kModules> kNames{"J1", "J2", "J3"};

// The frame a module sends: the sub-address header, then the message.
std::vector<std::byte> frameOf(const RootMessage& message, std::int32_t source) {
  vaxo::protocol::SubHeader header;
  if (source != 0) header.setSourceSubAddress(source);
  std::vector<std::byte> frame(vaxolog::kMaxPayloadSize);
  vaxo::wirelet::ProtoSink sink(frame);
  frame.resize(static_cast<std::size_t>(vaxo::protocol::ProtoEncoder::writeDelimitedTo(header, message, sink)));
  return frame;
}

void write(vaxolog::VaxoLogWriter& writer, std::int32_t magic, const DeviceAddress& from, std::int64_t time,
           const std::vector<std::byte>& payload) {
  vaxolog::LogEntry entry;
  entry.magic = magic;
  entry.source = static_cast<std::int64_t>(from.toLong());
  entry.timestamp = time;
  entry.length = static_cast<std::int32_t>(payload.size());
  std::copy(payload.begin(), payload.end(), entry.payload.begin());
  writer.writeEntry(entry);
}

RootMessage infoOf(int module) {
  RootMessage info;
  info.setSenderId(std::uint64_t{0x5A17} | std::uint64_t(module) << 32);
  info.getMutableSettings().getMutableName().setFamily("Arm").setName(kNames[static_cast<std::size_t>(module)]);
  info.getMutableSettings().getMutableActuator().setStrategy(3);
  info.getMutableHardwareInfo()
      .setSerialNumber("EX-000" + std::to_string(module + 1))
      .setMechanicalType("Sample")
      .setMechanicalRevision("1");
  info.getMutableFirmwareInfo().setType("SampleDevice").setRevision("1.0.0").setMode(
      vaxo::protocol::protos::core::FirmwareInfo::FirmwareMode::APPLICATION);
  info.getMutableEthernetInfo()
      .setMacAddress(std::uint64_t{0x020000000010} + std::uint64_t(module))
      .setIpAddress(kModuleIp)
      .setNetmask(0xFFFFFF00U)
      .setIsStaticIp(true);
  return info;
}

// A triangle wave of one second per ramp; module i moves i + 1 times as far.
RootMessage feedbackOf(int module, int sample, std::int64_t time) {
  const int phase = sample % 100;
  const double ramp = (phase < 50 ? phase : 100 - phase) / 64.0;  // 0 .. 0.78125 rad
  const double sign = phase < 50 ? 1.0 : -1.0;
  RootMessage root;
  root.setSenderId(std::uint64_t{0x5A17} | std::uint64_t(module) << 32);
  root.setRxTime(static_cast<std::uint64_t>(time - kStartTime - 250)).setTxTime(static_cast<std::uint64_t>(time - kStartTime - 125));
  // The echo of the poll that asked for it: what makes it a feedback reply.
  root.getMutableEcho().setSequenceNumber(static_cast<std::uint32_t>(sample + 1)).setTxTime(
      static_cast<std::uint64_t>(time - kStartTime - 500));
  auto& feedback = root.getMutableFeedback();
  feedback.setVoltage(48.0F).setAmbientTemperature(24.5F).setProcessorTemperature(40.25F + 0.25F * float(module));
  auto& actuator = feedback.getMutableActuatorFeedback();
  vaxo::protocol::setPosition(actuator, ramp * (module + 1));
  actuator.setVelocity(static_cast<float>(sign * 50.0 / 64.0 * (module + 1)))
      .setEffort(static_cast<float>((0.0 - ramp) / 4.0))
      .setMotorCurrent(0.125F)
      .setWindingTemperature(30.5F)
      .setMotorTemperature(31.0F);
  feedback.getMutableOrientation().setW(1).setX(0).setY(0).setZ(0);
  feedback.getMutableAccel().setX(0).setY(0).setZ(9.8125F);
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.vaxolog\n", argv[0]);
    return 2;
  }
  try {
    const vaxo::util::SocketAddress module(vaxo::util::IpAddress::v4(kModuleIp), DeviceAddress::kDefaultPort);
    std::vector<DeviceAddress> addresses;
    for (int i = 0; i < kModules; ++i) addresses.emplace_back(module, i);
    auto map = std::make_shared<const AddressMap>(AddressMap::newMapping(addresses));

    const auto writer = vaxolog::VaxoLogWriter::createFile(argv[1]);
    writer->writeHeader(
        vaxolog::LogHeader::newBuilder().setAddressMap(map).setStartTime(kStartTime).setAbsoluteTimeOffset(kTimeOffset).build());
    for (int i = 0; i < kModules; ++i) {
      write(*writer, vaxolog::kInfoMagic, addresses[static_cast<std::size_t>(i)], kStartTime + 1'000 * (i + 1),
            frameOf(infoOf(i), i));
    }
    for (int sample = 0; sample < kSamples; ++sample) {
      const std::int64_t time = kStartTime + kPeriod * (sample + 1);
      for (int i = 0; i < kModules; ++i) {
        write(*writer, vaxolog::kFeedbackMagic, addresses[static_cast<std::size_t>(i)], time + 100 * i,
              frameOf(feedbackOf(i, sample, time + 100 * i), i));
      }
    }
    writer->close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample_log: %s\n", e.what());
    return 1;
  }
  return 0;
}
