// The two writers of a generated message against each other and against
// Google's protobuf, in regions of every room around the message's size,
// with guard bytes after the region that nothing may touch:
//  - a measured message that fits is stored through the cursor writer, which
//    near the end of the region assembles its runs in a local buffer;
//  - a region too small goes field by field through the sink, which stops
//    with OutOfSpaceException where the next write does not fit, having
//    written a prefix of the message's bytes;
//  - a message changed after it was measured is reported by the internal
//    writer, never written past its region; the public writers measure
//    first, so through them the change is simply written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "proto_oracle.hpp"
#include "protocol/message_codec.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "protocol/protos/motordriver/controller.hpp"
#include "util/errors.hpp"
#include "wirelet/proto_sink.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::protocol::protos {
namespace {

using core::RootMessage;
using testing::ProtoOracle;

constexpr std::byte kGuard{0xA5};
constexpr std::size_t kGuardSize = 32;
constexpr const char* kRoot = "vaxo.protocol.protos.core.RootMessage";

// A region of `room` bytes followed by guard bytes.
struct Region {
  explicit Region(std::size_t room) : room(room), bytes(room + kGuardSize, kGuard) {}
  std::span<std::byte> span() { return {bytes.data(), room}; }
  bool guardsIntact() const {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(room), bytes.end(),
                       [](std::byte b) { return b == kGuard; });
  }
  std::vector<std::byte> front(std::size_t n) const {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
  }
  std::size_t room;
  std::vector<std::byte> bytes;
};

// A root message with random content in every part, as Google writes it.
RootMessage randomRoot(std::uint32_t seed, std::vector<std::byte>* googleBytes = nullptr) {
  const auto google = testing::oracle().random(kRoot, seed);
  const std::vector<std::byte> bytes = ProtoOracle::serialize(*google);
  RootMessage root;
  MessageCodec::mergeFrom(bytes, root);
  if (googleBytes != nullptr) *googleBytes = bytes;
  return root;
}

// Sets every field of the message and of every message below it (repeated
// fields get two elements), so that every run of fields is stored whole.
void fillEveryField(google::protobuf::Message& message, std::uint32_t& counter) {
  namespace gpb = google::protobuf;
  const gpb::Reflection& r = *message.GetReflection();
  const gpb::Descriptor& type = *message.GetDescriptor();
  for (int i = 0; i < type.field_count(); ++i) {
    const gpb::FieldDescriptor& f = *type.field(i);
    for (int n = 0; n < (f.is_repeated() ? 2 : 1); ++n) {
      const std::uint32_t v = counter++ * 2654435761u;
      const bool add = f.is_repeated();
      switch (f.cpp_type()) {
        case gpb::FieldDescriptor::CPPTYPE_INT32: {
          const auto x = static_cast<std::int32_t>(v >> 8);
          add ? r.AddInt32(&message, &f, x) : r.SetInt32(&message, &f, x);
          break;
        }
        case gpb::FieldDescriptor::CPPTYPE_INT64: {
          const auto x = static_cast<std::int64_t>(v) * 1000003;
          add ? r.AddInt64(&message, &f, x) : r.SetInt64(&message, &f, x);
          break;
        }
        case gpb::FieldDescriptor::CPPTYPE_UINT32: add ? r.AddUInt32(&message, &f, v) : r.SetUInt32(&message, &f, v); break;
        case gpb::FieldDescriptor::CPPTYPE_UINT64: {
          const std::uint64_t x = std::uint64_t{v} << 20;
          add ? r.AddUInt64(&message, &f, x) : r.SetUInt64(&message, &f, x);
          break;
        }
        case gpb::FieldDescriptor::CPPTYPE_FLOAT: {
          const float x = static_cast<float>(v % 20000) / 7.0f;
          add ? r.AddFloat(&message, &f, x) : r.SetFloat(&message, &f, x);
          break;
        }
        case gpb::FieldDescriptor::CPPTYPE_DOUBLE: {
          const double x = static_cast<double>(v) / 3.0;
          add ? r.AddDouble(&message, &f, x) : r.SetDouble(&message, &f, x);
          break;
        }
        case gpb::FieldDescriptor::CPPTYPE_BOOL: add ? r.AddBool(&message, &f, true) : r.SetBool(&message, &f, true); break;
        case gpb::FieldDescriptor::CPPTYPE_ENUM: {
          const auto* value = f.enum_type()->value(static_cast<int>(v % static_cast<std::uint32_t>(f.enum_type()->value_count())));
          add ? r.AddEnum(&message, &f, value) : r.SetEnum(&message, &f, value);
          break;
        }
        case gpb::FieldDescriptor::CPPTYPE_STRING: {
          const std::string x = "module-" + std::to_string(v % 100000);
          add ? r.AddString(&message, &f, x) : r.SetString(&message, &f, x);
          break;
        }
        case gpb::FieldDescriptor::CPPTYPE_MESSAGE:
          fillEveryField(add ? *r.AddMessage(&message, &f) : *r.MutableMessage(&message, &f), counter);
          break;
      }
    }
  }
}

RootMessage fullRoot(std::vector<std::byte>* googleBytes) {
  const auto google = testing::oracle().newMessage(kRoot);
  std::uint32_t counter = 1;
  fillEveryField(*google, counter);
  *googleBytes = ProtoOracle::serialize(*google);
  RootMessage root;
  MessageCodec::mergeFrom(*googleBytes, root);
  return root;
}

// Writes a message through the base class into a sink over the region.
void writeThroughSink(const wirelet::ProtoMessage& message, wirelet::ProtoSink& sink) { message.writeTo(sink); }
// The codecs' own writer, which trusts the last measurement.
void writeMeasuredThroughSink(const RootMessage& message, wirelet::ProtoSink& sink) {
  MessageInternals::writeMeasured(message, sink);
}

TEST(EncodePathsTest, EveryRoomWritesTheSameBytesAsGoogleReads) {
  // Seed 12 stands for a message with every field of every part present.
  for (std::uint32_t seed = 0; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<std::byte> googleBytes;
    const RootMessage root = seed < 12 ? randomRoot(seed, &googleBytes) : fullRoot(&googleBytes);
    const std::vector<std::byte> reference = MessageCodec::encode(root);
    // Google reads our bytes as the message it wrote.
    std::string report;
    EXPECT_TRUE(ProtoOracle::equals(*testing::oracle().parse(kRoot, googleBytes),
                                    *testing::oracle().parse(kRoot, reference), &report))
        << report;
    const std::size_t size = reference.size();
    for (std::size_t extra = 0; extra <= 300; extra += (extra < 40 ? 1 : 37)) {
      SCOPED_TRACE("room " + std::to_string(size + extra));
      Region viaCodec(size + extra);
      ASSERT_EQ(MessageCodec::encode(root, viaCodec.span()), size);
      EXPECT_EQ(viaCodec.front(size), reference);
      EXPECT_TRUE(viaCodec.guardsIntact());

      Region viaSink(size + extra);
      wirelet::ProtoSink sink(viaSink.span());
      root.getSerializedSize();
      writeThroughSink(root, sink);
      ASSERT_EQ(static_cast<std::size_t>(sink.bytesWritten()), size);
      EXPECT_EQ(viaSink.front(size), reference);
      EXPECT_TRUE(viaSink.guardsIntact());
    }
  }
}

TEST(EncodePathsTest, TooLittleRoomStopsAtTheFirstWriteThatDoesNotFit) {
  std::vector<std::byte> googleBytes;
  const RootMessage root = fullRoot(&googleBytes);
  const std::vector<std::byte> reference = MessageCodec::encode(root);
  const std::size_t size = reference.size();
  for (std::size_t room = 0; room < size; room += 1 + room / 8) {
    SCOPED_TRACE("room " + std::to_string(room));
    Region region(room);
    wirelet::ProtoSink sink(region.span());
    root.getSerializedSize();
    EXPECT_THROW(writeThroughSink(root, sink), wirelet::OutOfSpaceException);
    const auto written = static_cast<std::size_t>(sink.bytesWritten());
    ASSERT_LE(written, room);
    EXPECT_EQ(region.front(written), std::vector<std::byte>(reference.begin(), reference.begin() +
                                                                               static_cast<std::ptrdiff_t>(written)));
    EXPECT_TRUE(region.guardsIntact());
  }
}

// Changes that make the message longer than its measurement, at every
// depth and in every field kind the cursor writer stores differently:
// before is applied before the measurement, after behind it. A nested
// message's length prefix no longer matches, so its write fails in any
// room; the outermost message has no prefix and is written whole when the
// region holds it.
struct Change {
  const char* name;
  bool nested;
  std::function<void(RootMessage&)> before;
  std::function<void(RootMessage&)> after;
};

control::PinValue& firstPin(RootMessage& r) {
  return r.getMutableCommand().getMutableIoCommand().getMutableA().getMutablePin1();
}

const Change kChanges[] = {
    {"own scalar of the outermost message", false, [](RootMessage& r) { r.setSenderId(1); },
     [](RootMessage& r) { r.setSenderId(std::numeric_limits<std::uint64_t>::max()); }},
    {"scalar of a small message written in its parent's run", true, [](RootMessage& r) { firstPin(r).setIntValue(0); },
     [](RootMessage& r) { firstPin(r).setIntValue(std::numeric_limits<std::int64_t>::min()); }},
    {"text of a nested message", true,
     [](RootMessage& r) { r.getMutableSettings().getMutableIoConfig().getMutableA().setPin1Label("a"); },
     [](RootMessage& r) {
       r.getMutableSettings().getMutableIoConfig().getMutableA().setPin1Label(std::string(300, 'x'));
     }},
    {"repeated floats of a nested message", true, [](RootMessage&) {},
     [](RootMessage& r) {
       auto& data = r.getMutableRemoteServices().getMutableDataCapture().getMutableCh1Data();
       for (int i = 0; i < 100; ++i) data.add(1.5f);
     }},
    {"a part that was absent", false, [](RootMessage& r) { r.clearSettings(); },
     [](RootMessage& r) { r.getMutableSettings().getMutableName().setName(std::string(40, 'n')); }},
};

void checkChange(const Change& change, RootMessage root) {
  change.before(root);
  const auto size = static_cast<std::size_t>(root.getSerializedSize());
  change.after(root);
  for (std::size_t extra : {std::size_t{0}, std::size_t{5}, std::size_t{300}}) {
    Region region(size + extra);
    wirelet::ProtoSink sink(region.span());
    if (change.nested || extra == 0) {
      EXPECT_THROW(writeMeasuredThroughSink(root, sink), ::vaxo::util::IllegalStateError);
    } else {
      try {
        writeMeasuredThroughSink(root, sink);
        RootMessage written;
        MessageCodec::mergeFrom(sink.written(), written);
        EXPECT_TRUE(written.equals(root));
      } catch (const ::vaxo::util::IllegalStateError&) {
        EXPECT_LT(extra, 300u);  // only when the longer message does not fit
      }
    }
    EXPECT_TRUE(region.guardsIntact());
  }
  // Measured again, it is written whole.
  const std::vector<std::byte> again = MessageCodec::encode(root);
  RootMessage back;
  MessageCodec::mergeFrom(again, back);
  EXPECT_TRUE(back.equals(root));
}

TEST(EncodePathsTest, ChangeAfterMeasurementIsReportedWithinTheRegion) {
  std::vector<std::byte> googleBytes;
  const RootMessage full = fullRoot(&googleBytes);
  const RootMessage some = randomRoot(3);
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.name);
    checkChange(change, some);
    checkChange(change, full);
  }
}

// The public writers, each into a region, giving the bytes written.
struct PublicWriter {
  const char* name;
  std::function<std::size_t(const RootMessage&, std::span<std::byte>)> write;
};

const PublicWriter kPublicWriters[] = {
    {"writeTo through the base class",
     [](const RootMessage& m, std::span<std::byte> out) {
       wirelet::ProtoSink sink(out);
       writeThroughSink(m, sink);
       return static_cast<std::size_t>(sink.bytesWritten());
     }},
    {"writeTo of the generated class",
     [](const RootMessage& m, std::span<std::byte> out) {
       wirelet::ProtoSink sink(out);
       m.writeTo(sink);
       return static_cast<std::size_t>(sink.bytesWritten());
     }},
    {"the codec through the base class",
     [](const RootMessage& m, std::span<std::byte> out) {
       return MessageCodec::encode(static_cast<const wirelet::ProtoMessage&>(m), out);
     }},
    {"the codec of the generated class",
     [](const RootMessage& m, std::span<std::byte> out) { return MessageCodec::encode(m, out); }},
};

// The same changes after a measurement, then every public writer: each
// measures again and writes the changed message whole, in any room that
// holds it, and no byte past it.
TEST(EncodePathsTest, PublicWritersMeasureTheChangedMessage) {
  std::vector<std::byte> googleBytes;
  const RootMessage full = fullRoot(&googleBytes);
  const RootMessage some = randomRoot(3);
  for (const Change& change : kChanges) {
    for (const RootMessage* start : {&some, &full}) {
      for (const PublicWriter& writer : kPublicWriters) {
        for (std::size_t extra : {std::size_t{0}, std::size_t{5}, std::size_t{300}}) {
          SCOPED_TRACE(std::string(change.name) + ", " + writer.name + ", extra " + std::to_string(extra));
          RootMessage root = *start;
          change.before(root);
          root.getSerializedSize();
          change.after(root);
          const std::vector<std::byte> expected = MessageCodec::encode(RootMessage(root));
          Region region(expected.size() + extra);
          ASSERT_EQ(writer.write(root, region.span()), expected.size());
          EXPECT_EQ(region.front(expected.size()), expected);
          EXPECT_TRUE(region.guardsIntact());
        }
      }
    }
  }
}

// A child that shrank after its parent was measured, written through the
// base class into a sink just large enough for the fresh bytes: the length
// prefix is the child's new size (5), never the 12 it had when measured.
TEST(EncodePathsTest, ShrunkChildGoesOutWithItsNewLength) {
  motordriver::Controller controller;
  controller.getMutableFocIqGains().setKp(2.0f).setEnabled(true).setKd(1.0f);
  ASSERT_EQ(controller.getSerializedSize(), 14);
  controller.getMutableFocIqGains().clearKp().clearEnabled();
  Region region(7);
  wirelet::ProtoSink sink(region.span());
  writeThroughSink(controller, sink);
  EXPECT_EQ(std::vector<std::byte>(sink.written().begin(), sink.written().end()),
            (std::vector<std::byte>{std::byte{0x5A}, std::byte{0x05}, std::byte{0x1D}, std::byte{0x00},
                                    std::byte{0x00}, std::byte{0x80}, std::byte{0x3F}}));
  EXPECT_TRUE(region.guardsIntact());
}

}  // namespace
}  // namespace vaxo::protocol::protos
