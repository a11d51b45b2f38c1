// Arbitrary bytes as a received datagram: the frame readers and the root
// message with its whole tree. The invariants: no crash and no sanitizer
// report; every failure is an InvalidProtocolBufferException or (a header
// sub-address above 16383) an IllegalArgumentError; a failure leaves the
// decoder usable; a clear leaves no part present; a root that was read
// writes a frame that reads back into a root writing the same bytes (an
// empty list loses its presence on the wire, so the roots may differ), and
// its JSON text is well-formed UTF-8; the raw writer and the sink write the
// same frame.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "protocol/proto_decoder.hpp"
#include "protocol/proto_encoder.hpp"
#include "util/errors.hpp"
#include "wirelet/json_sink.hpp"
#include "wirelet/proto_errors.hpp"
#include "wirelet/utf8.hpp"

namespace {

using vaxo::protocol::ProtoDecoder;
using vaxo::protocol::ProtoEncoder;
using vaxo::protocol::SubHeader;
using vaxo::protocol::protos::core::RootMessage;

void require(bool condition) {
  if (!condition) std::abort();
}

// Runs a read; true when it succeeded, false for the expected failures.
template <class Read>
bool tryRead(Read&& read) {
  try {
    read();
    return true;
  } catch (const vaxo::wirelet::InvalidProtocolBufferException&) {
  } catch (const vaxo::util::IllegalArgumentError&) {
  }
  return false;
}

bool nothingPresent(const RootMessage& root) {
  return root.getPresenceBits() == 0 && root.getEcho().getPresenceBits() == 0 &&
         root.getCommand().getPresenceBits() == 0 && root.getFeedback().getPresenceBits() == 0 &&
         root.getModuleState().getPresenceBits() == 0 && root.getSettings().getPresenceBits() == 0 &&
         root.getRemoteServices().getPresenceBits() == 0 && root.getBootloader().getPresenceBits() == 0 &&
         root.getDebug().getPresenceBits() == 0 && root.getErrors().getPresenceBits() == 0 &&
         root.getFirmwareInfo().getPresenceBits() == 0 && root.getHardwareInfo().getPresenceBits() == 0 &&
         root.getEthernetInfo().getPresenceBits() == 0;
}

std::vector<std::byte> frameOf(ProtoEncoder& encoder, std::int32_t subAddress, const RootMessage& root,
                               std::vector<std::byte>& buffer) {
  const std::int32_t n = encoder.writeDelimitedTo(buffer, static_cast<std::int32_t>(buffer.size()), subAddress, root);
  return {buffer.begin(), buffer.begin() + n};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> input(reinterpret_cast<const std::byte*>(data), size);
  const auto length = static_cast<std::int64_t>(size);
  // Reused across inputs, as the receive paths reuse theirs.
  static ProtoDecoder decoder;
  static ProtoEncoder encoder;
  static RootMessage root;
  static RootMessage back;
  static SubHeader header;
  static std::vector<std::byte> buffer(2 + 0xFFFF);

  (void)decoder.readSourceSubAddress(input, 0, length);
  header.clear();
  (void)tryRead([&] { decoder.mergeDelimitedHeaderFrom(input, 0, length, header); });

  root.clear();
  require(nothingPresent(root));
  const bool read = tryRead([&] { decoder.mergeDelimitedFrom(input, 0, length, root); });

  // The reader form over the same bytes: frame after frame until one fails.
  {
    vaxo::wirelet::ProtoSource source(input);
    RootMessage each;
    while (!source.isAtEnd() && tryRead([&] { ProtoDecoder::mergeDelimitedFrom(source, header, each); })) {
    }
  }

  // A failure leaves the decoder as new.
  if (!read) {
    static const std::byte kFrame[] = {std::byte{0}, std::byte{2}, std::byte{0x08}, std::byte{0x01}};
    root.clear();
    require(nothingPresent(root));
    decoder.mergeDelimitedFrom(kFrame, root);
    require(root.hasSenderId() && root.getSenderId() == 1);
    return 0;
  }

  std::vector<std::byte> frame;
  try {
    frame = frameOf(encoder, 5, root, buffer);
  } catch (const vaxo::util::IllegalArgumentError&) {
    return 0;  // a merged root may need more than a frame can state
  }
  // The sink writes what the raw writer wrote.
  {
    SubHeader destination;
    destination.setDestSubAddress(5);
    std::vector<std::byte> viaSink(frame.size());
    vaxo::wirelet::ProtoSink sink(viaSink);
    require(ProtoEncoder::writeDelimitedTo(destination, root, sink) == static_cast<std::int32_t>(frame.size()));
    require(viaSink == frame);
  }
  back.clear();
  decoder.mergeDelimitedFrom(frame, back);
  require(frameOf(encoder, 5, back, buffer) == frame);
  require(decoder.readSourceSubAddress(frame, 0, static_cast<std::int64_t>(frame.size())) == 0);

  vaxo::wirelet::JsonSink sink = vaxo::wirelet::JsonSink::newInstance();
  sink.writeMessageSilent(root);
  require(vaxo::wirelet::Utf8::isWellFormed(sink.getBuffer().asBytes()));
  return 0;
}
