// Frames: length prefix, sub-address header, the readers and writers, and
// the re-addressing of relayed frames, with the example bytes of the format.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "byte_builders.hpp"
#include "protocol/message_codec.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/proto_encoder.hpp"
#include "protocol/sub_header.hpp"
#include "util/errors.hpp"
#include "wirelet/proto_errors.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::protocol {
namespace {

using protos::core::RootMessage;
using testing::fromHex;
using testing::toHex;

constexpr const char* kTruncated =
    "While parsing a protocol message, the input ended unexpectedly in the middle of a field.  This could mean "
    "either than the input has been truncated or that an embedded message misreported its own length.";

RootMessage senderOne() {
  RootMessage root;
  root.setSenderId(1);
  return root;
}

std::string messageHex(const RootMessage& root) { return toHex(MessageCodec::encode(root)); }

template <class F>
std::string errorOf(F&& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// ---- decoding

struct FrameCase {
  const char* frame;
  const char* message;  // the root message's bytes after decoding
  int source;           // readSourceSubAddress
};

TEST(ProtoDecoderTest, ExampleFrames) {
  static constexpr FrameCase kCases[] = {
      {"00 02 08 01", "08 01", 0},
      {"00 04 20 05 08 01", "08 01", 0},
      {"00 08 10 AC 02 20 FF 7F 08 01", "08 01", 300},
      {"00 00", "", 0},
      {"00 02 08 01 FF FF", "08 01", 0},  // bytes after the frame are ignored
      {"00 06 10 05 10 07 08 01", "08 01", 5},  // the first source counts
  };
  ProtoDecoder decoder;
  for (const FrameCase& c : kCases) {
    SCOPED_TRACE(c.frame);
    const auto frame = fromHex(c.frame);
    RootMessage root;
    decoder.mergeDelimitedFrom(frame, 0, static_cast<std::int64_t>(frame.size()), root);
    EXPECT_EQ(messageHex(root), c.message);
    EXPECT_EQ(decoder.readSourceSubAddress(frame, 0, static_cast<std::int64_t>(frame.size())), c.source);

    SubHeader header;
    RootMessage other = senderOne();
    other.setReset(true);
    wirelet::ProtoSource source(frame);
    ProtoDecoder::mergeDelimitedFrom(source, header, other);
    EXPECT_EQ(messageHex(other), c.message);
    EXPECT_EQ(header.getSourceSubAddress(), c.source);
  }
}

TEST(ProtoDecoderTest, HeaderOnly) {
  ProtoDecoder decoder;
  const auto frame = fromHex("00 04 20 05 08 01");
  SubHeader& header = decoder.getClearedHeader();
  decoder.mergeDelimitedHeaderFrom(frame, 0, 6, header);
  EXPECT_TRUE(header.hasDestSubAddress());
  EXPECT_EQ(header.getDestSubAddress(), 5);
  EXPECT_FALSE(header.hasSourceSubAddress());

  const auto empty = fromHex("00 00");
  SubHeader untouched;
  untouched.setSourceSubAddress(9);
  decoder.mergeDelimitedHeaderFrom(empty, 0, 2, untouched);
  EXPECT_EQ(untouched.getSourceSubAddress(), 9);
}

TEST(ProtoDecoderTest, LengthIsUnsigned) {
  // 32768 and above are lengths like any other, not negative sizes.
  std::vector<std::byte> frame(2 + 32768);
  frame[0] = std::byte{0x80};
  ProtoDecoder decoder;
  RootMessage root;
  EXPECT_EQ(errorOf([&] { decoder.mergeDelimitedFrom(std::span(frame).first(100), root); }), kTruncated);
  // A payload of 32768 bytes: one skipped bytes field filling it.
  frame[2] = std::byte{0x0A};
  frame[3] = std::byte{0xFC};
  frame[4] = std::byte{0xFF};
  frame[5] = std::byte{0x01};
  decoder.mergeDelimitedFrom(frame, root);
  EXPECT_EQ(root.getPresenceBits(), 0);
}

TEST(ProtoDecoderTest, FailuresLeaveTheDecoderUsable) {
  ProtoDecoder decoder;
  RootMessage root;
  const auto shortFrame = fromHex("00 05 08 01");
  EXPECT_EQ(errorOf([&] { decoder.mergeDelimitedFrom(shortFrame, root); }), kTruncated);
  EXPECT_EQ(errorOf([&] { decoder.mergeDelimitedFrom(fromHex("00"), root); }), kTruncated);
  EXPECT_THROW(decoder.mergeDelimitedFrom(shortFrame, 2, 3, root), vaxo::util::IndexOutOfBoundsError);
  EXPECT_THROW(decoder.mergeDelimitedFrom(shortFrame, -1, 2, root), vaxo::util::IndexOutOfBoundsError);
  EXPECT_EQ(errorOf([&] { decoder.mergeDelimitedFrom(fromHex("00 03 10 80 80 01"), root); }), kTruncated);
  root.clear();
  decoder.mergeDelimitedFrom(fromHex("00 02 08 01"), root);
  EXPECT_EQ(messageHex(root), "08 01");
}

TEST(ProtoDecoderTest, HeaderValueOutOfRange) {
  SubHeader header;
  RootMessage root;
  const auto frame = fromHex("00 04 10 80 80 01");
  wirelet::ProtoSource source(frame);
  EXPECT_EQ(errorOf([&] { ProtoDecoder::mergeDelimitedFrom(source, header, root); }),
            "SubAddress out of range: 16384");
}

TEST(ProtoDecoderTest, MalformedFrameHasNoSourceSubAddress) {
  ProtoDecoder decoder;
  for (const char* bad : {"00", "00 05 10 05", "00 02 10 80", "00 04 10 80 80 01", "00 03 10 FF FF"}) {
    SCOPED_TRACE(bad);
    const auto frame = fromHex(bad);
    EXPECT_EQ(decoder.readSourceSubAddress(frame, 0, static_cast<std::int64_t>(frame.size())), std::nullopt);
  }
  const auto frame = fromHex("00 02 10 07");
  EXPECT_EQ(decoder.readSourceSubAddress(frame, 0, 4), 7);
  EXPECT_THROW(decoder.readSourceSubAddress(frame, 1, 4), vaxo::util::IndexOutOfBoundsError);
}

TEST(ProtoDecoderTest, ReaderFormReadsFrameAfterFrame) {
  const auto frames = fromHex("00 02 08 01 00 04 20 05 08 02 00 03 60 01 0C 00 02 08 03");
  wirelet::ProtoSource source(frames);
  std::vector<std::string> decoded;
  while (!source.isAtEnd()) {
    RootMessage root;
    ProtoDecoder::mergeDelimitedFrom(source, root);
    decoded.push_back(messageHex(root));
  }
  // The third root ends early at an end-group tag; the reader still moves
  // past the rest of its frame.
  EXPECT_EQ(decoded, (std::vector<std::string>{"08 01", "08 02", "60 01", "08 03"}));
}

// ---- the stream form

// A stream over bytes that hands out at most `chunk` bytes per read.
class ChunkedStream final : public ByteInputStream {
 public:
  ChunkedStream(std::vector<std::byte> bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
  std::int64_t read(std::span<std::byte> into) override {
    if (at_ == bytes_.size()) return -1;
    const std::size_t n = std::min({into.size(), chunk_, bytes_.size() - at_});
    std::memcpy(into.data(), bytes_.data() + at_, n);
    at_ += n;
    return static_cast<std::int64_t>(n);
  }

 private:
  std::vector<std::byte> bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

struct StreamCase {
  const char* stream;
  std::int32_t length;
  const char* result;  // the frame read, or the error text
};

TEST(ProtoDecoderTest, StreamFrames) {
  static constexpr StreamCase kCases[] = {
      {"00 00", 2, "00 00"},
      {"00 01 08", 2, "Destination buffer is too small to hold payload"},
      {"00 02 08 01 00 00", 8, "00 02 08 01"},
      {"00", 8, "Failed to read delimiter"},
      {"", 8, "Failed to read delimiter"},
      {"00 03 08 01", 8, "Failed to read full payload"},
      {"00 00", 1, "Destination buffer can't hold delimiter"},
  };
  for (const StreamCase& c : kCases) {
    for (std::size_t chunk : {1u, 64u}) {
      SCOPED_TRACE(std::string(c.stream) + " chunk " + std::to_string(chunk));
      ChunkedStream stream(fromHex(c.stream), chunk);
      std::vector<std::byte> buffer(16);
      const std::string result = errorOf([&] {
        const std::int32_t n = ProtoDecoder::readNextDelimitedIntoBuffer(stream, buffer, c.length);
        throw std::runtime_error(toHex(std::span(buffer).first(static_cast<std::size_t>(n))));
      });
      EXPECT_EQ(result, c.result);
    }
  }
}

TEST(ProtoDecoderTest, StreamTakesTheFullUnsignedLength) {
  std::vector<std::byte> bytes(2 + 32768);
  bytes[0] = std::byte{0x80};
  ChunkedStream stream(bytes, 1000);
  std::vector<std::byte> buffer(bytes.size());
  EXPECT_EQ(ProtoDecoder::readNextDelimitedIntoBuffer(stream, buffer, static_cast<std::int32_t>(buffer.size())),
            32770);
}

// ---- encoding

TEST(ProtoEncoderTest, ExampleFrames) {
  ProtoEncoder encoder;
  std::vector<std::byte> buffer(32);
  const RootMessage root = senderOne();
  auto frame = [&](std::int32_t subAddress) {
    const std::int32_t n =
        encoder.writeDelimitedTo(buffer, static_cast<std::int32_t>(buffer.size()), subAddress, root);
    return toHex(std::span(buffer).first(static_cast<std::size_t>(n)));
  };
  EXPECT_EQ(frame(0), "00 02 08 01");
  EXPECT_EQ(frame(5), "00 04 20 05 08 01");
  EXPECT_EQ(frame(16383), "00 05 20 FF 7F 08 01");
  EXPECT_EQ(toHex(std::span(buffer).first(4)), "00 05 20 FF");

  std::fill(buffer.begin(), buffer.end(), std::byte{0xEE});
  EXPECT_EQ(errorOf([&] { frame(16384); }), "SubAddress out of range: 16384");
  EXPECT_EQ(errorOf([&] { frame(-1); }), "SubAddress out of range: -1");
  EXPECT_EQ(buffer[0], std::byte{0xEE});
  EXPECT_THROW(encoder.writeDelimitedTo(buffer, 33, 0, root), vaxo::util::IndexOutOfBoundsError);

  SubHeader header;
  header.setSourceSubAddress(300).setDestSubAddress(16383);
  wirelet::ProtoSink sink(buffer);
  EXPECT_EQ(ProtoEncoder::writeDelimitedTo(header, root, sink), 10);
  EXPECT_EQ(toHex(sink.written()), "00 08 10 AC 02 20 FF 7F 08 01");
}

TEST(ProtoEncoderTest, RoomIsCheckedBeforeWriting) {
  const RootMessage root = senderOne();
  SubHeader header;
  header.setDestSubAddress(5);
  std::vector<std::byte> exact(6);
  wirelet::ProtoSink fits(exact);
  EXPECT_EQ(ProtoEncoder::writeDelimitedTo(header, root, fits), 6);

  std::vector<std::byte> short_(5);
  wirelet::ProtoSink tooSmall(short_);
  EXPECT_EQ(errorOf([&] { ProtoEncoder::writeDelimitedTo(header, root, tooSmall); }),
            "Message does not fit into buffer");
  EXPECT_EQ(tooSmall.position(), 0);
}

TEST(ProtoEncoderTest, RefusesAMessageLongerThanAFrameCanState) {
  RootMessage root;
  // Root: echo tag, 3-byte length, echo; echo: payload tag (2), 3-byte length, payload.
  std::vector<std::byte> payload(65527);
  root.getMutableEcho().setPayload(payload);
  std::vector<std::byte> buffer(70000);
  ProtoEncoder encoder;
  EXPECT_EQ(errorOf([&] { encoder.writeDelimitedTo(buffer, 70000, 0, root); }),
            "Message too large for a frame: 65536 bytes");

  root.getMutableEcho().setPayload(std::span(payload).first(65526));
  EXPECT_EQ(encoder.writeDelimitedTo(buffer, 70000, 0, root), 65537);
  RootMessage back;
  ProtoDecoder decoder;
  decoder.mergeDelimitedFrom(std::span(buffer).first(65537), back);
  EXPECT_TRUE(back.equals(root));
}

// ---- the header

TEST(SubHeaderTest, Reading) {
  struct Case {
    const char* input;
    int source;  // -1: absent
    int destination;
    std::int64_t stop;  // position in front of the first byte left to the root message
  };
  static constexpr Case kCases[] = {
      {"10 05 20 FF 7F 08 01", 5, 16383, 5},
      {"20 07 10 03", 3, 7, 4},
      {"10 05 10 07 08 01", 5, -1, 2},
      {"10 00", 0, -1, 2},
      {"08 01", -1, -1, 0},
      {"", -1, -1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    const auto bytes = fromHex(c.input);
    wirelet::ProtoSource source(bytes);
    SubHeader header;
    header.mergeFrom(source);
    EXPECT_EQ(header.hasSourceSubAddress(), c.source >= 0);
    EXPECT_EQ(header.hasDestSubAddress(), c.destination >= 0);
    if (c.source >= 0) {
      EXPECT_EQ(header.getSourceSubAddress(), c.source);
    }
    if (c.destination >= 0) {
      EXPECT_EQ(header.getDestSubAddress(), c.destination);
    }
    EXPECT_EQ(source.getPosition(), c.stop);
  }
  const auto bad = fromHex("10 80 80 01");
  wirelet::ProtoSource source(bad);
  SubHeader header;
  EXPECT_EQ(errorOf([&] { header.mergeFrom(source); }), "SubAddress out of range: 16384");
}

TEST(SubHeaderTest, WrittenFields) {
  SubHeader header;
  header.setSourceSubAddress(0);
  EXPECT_EQ(header.computeSerializedSize(), 0);
  header.setSourceSubAddress(128);
  EXPECT_EQ(header.computeSerializedSize(), 3);
  std::vector<std::byte> buffer(8);
  wirelet::ProtoSink sink(buffer);
  static_cast<const wirelet::ProtoMessage&>(header).writeTo(sink);
  EXPECT_EQ(toHex(sink.written()), "10 80 01");
}

TEST(SubHeaderTest, NeverCopiedNorPrinted) {
  SubHeader header;
  EXPECT_EQ(errorOf([&] { (void)header.clone(); }), "clone");
  EXPECT_EQ(errorOf([&] { header.copyFrom(SubHeader()); }), "copyFrom");
  EXPECT_THROW(header.copyFrom(RootMessage()), std::bad_cast);
  EXPECT_EQ(errorOf([&] { (void)header.toString(); }), "Generated message does not implement JSON output");
  SubHeader other;
  EXPECT_TRUE(header.equals(other));
  other.setDestSubAddress(0);
  EXPECT_FALSE(header.equals(other));
  EXPECT_FALSE(header.equals(RootMessage()));
}

TEST(SubHeaderUtilTest, CheckedSubAddress) {
  EXPECT_EQ(SubHeaderUtil::checkedSubAddress(16383), 16383);
  EXPECT_EQ(SubHeaderUtil::checkedSubAddress(0), 0);
  EXPECT_EQ(errorOf([] { SubHeaderUtil::checkedSubAddress(-1); }), "SubAddress out of range: -1");
  EXPECT_EQ(errorOf([] { SubHeaderUtil::checkedSubAddress(16384); }), "SubAddress out of range: 16384");
}

TEST(SubHeaderUtilTest, Readdressing) {
  struct Case {
    int source;
    int destination;
    const char* frame;
    const char* copy;
  };
  static constexpr Case kCases[] = {
      {0, 5, "00 02 08 01", "00 06 10 00 20 05 08 01"},
      {0, 5, "00 04 20 09 08 01", "00 08 10 00 20 05 20 09 08 01"},
      {16382, 16383, "00 00", "00 06 10 FE 7F 20 FF 7F"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.frame);
    const auto frame = fromHex(c.frame);
    std::vector<std::byte> storage(32, std::byte{0xEE});
    storage[0] = std::byte{0x55};
    glue::ByteBuffer out = glue::ByteBuffer::wrap(storage);
    out.position(1);
    SubHeaderUtil::copyAndInsertSubAddress(c.source, c.destination, frame, 0,
                                           static_cast<std::int64_t>(frame.size()), out);
    const std::string copy = toHex(std::span(storage).subspan(1, static_cast<std::size_t>(out.position() - 1)));
    EXPECT_EQ(copy, c.copy);

    ProtoDecoder decoder;
    SubHeader& header = decoder.getClearedHeader();
    decoder.mergeDelimitedHeaderFrom(storage, 1, out.position() - 1, header);
    EXPECT_EQ(header.getDestSubAddress(), c.destination);
  }
}

// The copy is the frame its own prefix states: bytes after it in the range
// stay behind, and a range that ends inside it is refused untouched.
TEST(SubHeaderUtilTest, ReaddressingTakesTheFrameLength) {
  struct Case {
    const char* range;
    std::int64_t length;  // of the range handed over; -1: all of it
    const char* copy;     // nullptr: refused
  };
  static constexpr Case kCases[] = {
      {"00 02 08 01", -1, "00 06 10 00 20 05 08 01"},
      {"00 02 08 01 08 02", -1, "00 06 10 00 20 05 08 01"},
      {"00 02 08 01 00 02 08 02", -1, "00 06 10 00 20 05 08 01"},
      {"00 00 FF FF FF", -1, "00 04 10 00 20 05"},
      {"00 04 20 09 08 01 20 07", -1, "00 08 10 00 20 05 20 09 08 01"},
      {"00 02 08 01 08 02", 4, "00 06 10 00 20 05 08 01"},
      {"00 03 08 01", -1, nullptr},
      {"FF FF 08 01", -1, nullptr},
      {"00 02 08 01", 3, nullptr},
      {"00 01", -1, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.range);
    const auto range = fromHex(c.range);
    const std::int64_t length = c.length < 0 ? static_cast<std::int64_t>(range.size()) : c.length;
    std::vector<std::byte> storage(32, std::byte{0xEE});
    glue::ByteBuffer out = glue::ByteBuffer::wrap(storage);
    if (c.copy == nullptr) {
      EXPECT_THROW(SubHeaderUtil::copyAndInsertSubAddress(0, 5, range, 0, length, out),
                   wirelet::InvalidProtocolBufferException);
      EXPECT_EQ(out.position(), 0);
      EXPECT_EQ(storage, std::vector<std::byte>(32, std::byte{0xEE}));
      continue;
    }
    SubHeaderUtil::copyAndInsertSubAddress(0, 5, range, 0, length, out);
    EXPECT_EQ(toHex(std::span(storage).first(static_cast<std::size_t>(out.position()))), c.copy);
  }
}

TEST(SubHeaderUtilTest, ReaddressingFailuresLeaveTheBufferUntouched) {
  std::vector<std::byte> storage(8, std::byte{0xEE});
  glue::ByteBuffer out = glue::ByteBuffer::wrap(storage);
  const auto frame = fromHex("00 02 08 01");
  EXPECT_EQ(errorOf([&] { SubHeaderUtil::copyAndInsertSubAddress(16384, 0, frame, 0, 4, out); }),
            "SubAddress out of range: 16384");
  EXPECT_THROW(SubHeaderUtil::copyAndInsertSubAddress(0, 0, frame, 0, 1, out), vaxo::util::IndexOutOfBoundsError);
  EXPECT_THROW(SubHeaderUtil::copyAndInsertSubAddress(0, 0, frame, 1, 4, out), vaxo::util::IndexOutOfBoundsError);
  out.limit(7);
  EXPECT_THROW(SubHeaderUtil::copyAndInsertSubAddress(0, 5, frame, 0, 4, out), std::overflow_error);
  EXPECT_EQ(out.position(), 0);
  EXPECT_EQ(storage[0], std::byte{0xEE});

  // A frame already at the largest length gains a header it cannot state.
  std::vector<std::byte> full(2 + 65535);
  full[0] = std::byte{0xFF};
  full[1] = std::byte{0xFF};
  std::vector<std::byte> big(70000);
  glue::ByteBuffer bigOut = glue::ByteBuffer::wrap(big);
  EXPECT_THROW(SubHeaderUtil::copyAndInsertSubAddress(1, 2, full, 0, static_cast<std::int64_t>(full.size()), bigOut),
               vaxo::util::IllegalArgumentError);
  EXPECT_EQ(bigOut.position(), 0);
}

}  // namespace
}  // namespace vaxo::protocol
