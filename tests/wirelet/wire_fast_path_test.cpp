// The codec's fast paths. The sink stores whole words while the region has
// room and goes byte by byte near its end: random runs of mixed writes,
// checked against libprotobuf's CodedOutputStream, go into regions that end
// exactly where the run ends (every write meets the end of the region at
// some room left) and one byte short of it, with guard bytes on both sides.
// The varint stores that the generated cursor writers use write
// libprotobuf's bytes for every length and touch nothing past their reach.
// Short strings and bytes are copied inline as overlapping words: every
// short length is read from an input that ends right after it (so that the
// sanitizer build sees any read past it) and written between guard bytes.

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "wirelet/proto_sink.hpp"
#include "wirelet/proto_source.hpp"
#include "wirelet/utf8_string.hpp"
#include "wirelet/varint_store.hpp"

namespace vaxo::wirelet {
namespace {

namespace gpb = google::protobuf;
using gpb::internal::WireFormatLite;

constexpr std::byte kGuard{0xEE};
constexpr std::size_t kGuardSize = 16;

// One write, as ours and as libprotobuf's.
struct Write {
  std::function<void(ProtoSink&)> ours;
  std::function<void(gpb::io::CodedOutputStream&)> peer;
};

// A value of a random bit width, so that every varint length turns up.
std::uint64_t randomValue(std::mt19937_64& random) {
  const int bits = 1 + static_cast<int>(random() % 64);
  return random() >> (64 - bits);
}

Write randomWrite(std::mt19937_64& random, std::vector<Utf8String>& strings) {
  const std::uint64_t v = randomValue(random);
  const auto v32 = static_cast<std::uint32_t>(v);
  const auto s32 = static_cast<std::int32_t>(v32);
  const auto s64 = static_cast<std::int64_t>(v);
  switch (random() % 12) {
    case 0:
      return {[=](ProtoSink& s) { s.writeUInt32NoTag(v32); }, [=](auto& c) { c.WriteVarint32(v32); }};
    case 1:
      return {[=](ProtoSink& s) { s.writeUInt64NoTag(v); }, [=](auto& c) { c.WriteVarint64(v); }};
    case 2:
      return {[=](ProtoSink& s) { s.writeInt32NoTag(s32); }, [=](auto& c) { c.WriteVarint32SignExtended(s32); }};
    case 3:
      return {[=](ProtoSink& s) { s.writeSInt64NoTag(s64); },
              [=](auto& c) { c.WriteVarint64(WireFormatLite::ZigZagEncode64(s64)); }};
    case 4:
      return {[=](ProtoSink& s) { s.writeFixed32NoTag(v32); }, [=](auto& c) { c.WriteLittleEndian32(v32); }};
    case 5:
      return {[=](ProtoSink& s) { s.writeFixed64NoTag(v); }, [=](auto& c) { c.WriteLittleEndian64(v); }};
    case 6: {
      const float f = static_cast<float>(s32) / 7.0f;
      return {[=](ProtoSink& s) { s.writeFloatNoTag(f); },
              [=](auto& c) { c.WriteLittleEndian32(WireFormatLite::EncodeFloat(f)); }};
    }
    case 7: {
      const double d = static_cast<double>(s64) / 3.0;
      return {[=](ProtoSink& s) { s.writeDoubleNoTag(d); },
              [=](auto& c) { c.WriteLittleEndian64(WireFormatLite::EncodeDouble(d)); }};
    }
    case 8:
      return {[=](ProtoSink& s) { s.writeBoolNoTag(v & 1); }, [=](auto& c) { c.WriteVarint32(v & 1); }};
    case 9:
      return {[=](ProtoSink& s) { s.writeRawLittleEndian16(static_cast<std::uint16_t>(v)); },
              [=](auto& c) {
                const std::uint8_t le[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
                c.WriteRaw(le, 2);
              }};
    default: {
      // Strings from empty up past the 127 bytes of a one-byte length.
      const std::size_t length = random() % 4 == 0 ? 120 + random() % 20 : random() % 24;
      const std::string text(length, static_cast<char>('a' + random() % 26));
      strings.emplace_back().copyFromEncoded(text);
      const std::size_t index = strings.size() - 1;
      return {[&strings, index](ProtoSink& s) { s.writeStringNoTag(strings[index]); },
              [text](auto& c) {
                c.WriteVarint32(static_cast<std::uint32_t>(text.size()));
                c.WriteString(text);
              }};
    }
  }
}

std::vector<std::byte> peerBytes(const std::vector<Write>& run) {
  std::string out;
  {
    gpb::io::StringOutputStream stream(&out);
    gpb::io::CodedOutputStream coded(&stream);
    for (const Write& w : run) w.peer(coded);
  }
  const auto* p = reinterpret_cast<const std::byte*>(out.data());
  return {p, p + out.size()};
}

// A buffer of guard bytes with a region of `size` bytes in the middle.
struct GuardedRegion {
  explicit GuardedRegion(std::size_t size) : buffer(size + 2 * kGuardSize, kGuard), size(size) {}
  void attach(ProtoSink& sink) {
    sink.setOutput(buffer, static_cast<std::int64_t>(kGuardSize), static_cast<std::int64_t>(size));
  }
  bool guardsIntact() const {
    for (std::size_t i = 0; i < kGuardSize; ++i) {
      if (buffer[i] != kGuard || buffer[kGuardSize + size + i] != kGuard) return false;
    }
    return true;
  }
  std::vector<std::byte> buffer;
  std::size_t size;
};

TEST(WireFastPathTest, WriteRunsThatFillTheRegionExactlyMatchLibprotobuf) {
  std::mt19937_64 random(2024);
  for (int trial = 0; trial < 3000; ++trial) {
    std::vector<Utf8String> strings;
    strings.reserve(16);
    std::vector<Write> run;
    const int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) run.push_back(randomWrite(random, strings));
    const std::vector<std::byte> expected = peerBytes(run);

    GuardedRegion exact(expected.size());
    ProtoSink sink;
    exact.attach(sink);
    for (const Write& w : run) w.ours(sink);
    ASSERT_NO_THROW(sink.checkNoSpaceLeft()) << "trial " << trial;
    ASSERT_EQ(std::vector<std::byte>(sink.written().begin(), sink.written().end()), expected) << "trial " << trial;
    ASSERT_TRUE(exact.guardsIntact()) << "trial " << trial;

    // One byte short: the last write fails, nothing outside the region changes,
    // and what was written is the start of the expected bytes.
    GuardedRegion shortRegion(expected.size() - 1);
    shortRegion.attach(sink);
    EXPECT_THROW(
        {
          for (const Write& w : run) w.ours(sink);
        },
        OutOfSpaceException)
        << "trial " << trial;
    ASSERT_TRUE(shortRegion.guardsIntact()) << "trial " << trial;
    const auto written = sink.written();
    ASSERT_LT(written.size(), expected.size());
    ASSERT_TRUE(std::equal(written.begin(), written.end(), expected.begin())) << "trial " << trial;
  }
}

TEST(WireFastPathTest, EveryShortStringAndBytesLengthReadsAndWritesExactly) {
  for (std::size_t length = 0; length <= 80; ++length) {
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('A' + (i * 7 + length) % 26);
    Write write{[](ProtoSink&) {},
                [&text](auto& c) {
                  c.WriteVarint32(static_cast<std::uint32_t>(text.size()));
                  c.WriteString(text);
                }};
    const std::vector<std::byte> wire = peerBytes({write});
    // A heap block of exactly the field's size: nothing after it may be read.
    const auto input = std::make_unique<std::byte[]>(wire.size());
    std::copy(wire.begin(), wire.end(), input.get());
    ProtoSource source(std::span<const std::byte>(input.get(), wire.size()));
    Utf8String value;
    source.readString(value);
    EXPECT_EQ(value.getString(), text) << length;
    EXPECT_TRUE(source.isAtEnd());
    source.setInput(std::span<const std::byte>(input.get(), wire.size()));
    RepeatedByte bytes;
    source.readBytes(bytes);
    EXPECT_EQ(bytes.asChars(), text) << length;

    // Into an exact region (byte by byte) and one with room to spare (inline copy).
    for (std::size_t spare : {0u, 16u}) {
      GuardedRegion region(wire.size() + spare);
      ProtoSink sink;
      region.attach(sink);
      sink.writeBytesNoTag(bytes);
      EXPECT_EQ(std::vector<std::byte>(sink.written().begin(), sink.written().end()), wire) << length;
      EXPECT_TRUE(region.guardsIntact()) << length;
    }

    // The copy alone, between guards.
    std::vector<std::byte> to(length + 2 * kGuardSize, kGuard);
    ByteUtil::copyUnsafeBytes(to.data() + kGuardSize, bytes.asBytes().data(), length);
    EXPECT_TRUE(std::equal(to.begin() + kGuardSize, to.end() - kGuardSize, bytes.asBytes().begin())) << length;
    EXPECT_TRUE(std::all_of(to.begin(), to.begin() + kGuardSize, [](std::byte b) { return b == kGuard; }));
    EXPECT_TRUE(std::all_of(to.end() - kGuardSize, to.end(), [](std::byte b) { return b == kGuard; }));
  }
}


TEST(WireFastPathTest, VarintStoresWriteEveryLengthWithinTheirReach) {
  for (int bits = 0; bits <= 64; ++bits) {
    for (const std::uint64_t value : {bits == 0 ? 0 : std::uint64_t{1} << (bits - 1),
                                      bits == 0 ? 0 : ~std::uint64_t{0} >> (64 - bits)}) {
      SCOPED_TRACE("value " + std::to_string(value));
      std::uint8_t expected[16];
      const auto length = static_cast<std::size_t>(
          gpb::io::CodedOutputStream::WriteVarint64ToArray(value, expected) - expected);
      const auto check = [&](const char* name, std::size_t reach, auto store) {
        SCOPED_TRACE(name);
        std::vector<std::byte> out(reach + kGuardSize, kGuard);
        const std::byte* end = store(out.data());
        ASSERT_EQ(static_cast<std::size_t>(end - out.data()), length);
        EXPECT_EQ(std::memcmp(out.data(), expected, length), 0);
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(reach), out.end(),
                                [](std::byte b) { return b == kGuard; }));
      };
      check("exact", length, [&](std::byte* p) { return VarintStore::storeExact(p, value); });
      check("64-bit", VarintStore::kReach64, [&](std::byte* p) { return VarintStore::store64(p, value); });
      if (value <= UINT32_MAX) {
        check("32-bit", VarintStore::kReach32,
              [&](std::byte* p) { return VarintStore::store32(p, static_cast<std::uint32_t>(value)); });
      }
      EXPECT_EQ(static_cast<std::size_t>(VarintStore::size64(value)), length);
    }
  }
}

// The values at every length boundary of a varint (2^7k - 1 and 2^7k) and
// negative numbers, which take ten bytes, written by themselves into regions
// of every size from none to past the widest store: with room the bytes are
// libprotobuf's, without it the bytes that fit are kept and OutOfSpace is
// thrown, and nothing outside the region changes either way.
TEST(WireFastPathTest, LengthBoundariesAndNegativesAtEveryRegionEnd) {
  struct Case {
    const char* name;
    std::function<void(ProtoSink&)> ours;
    std::function<std::uint8_t*(std::uint8_t*)> peer;
    // Also stored by the generated messages' cursor writers: the store and its reach.
    std::function<std::byte*(std::byte*)> store;
    std::size_t reach;
  };
  std::vector<Case> cases;
  for (int k = 0; k <= 9; ++k) {
    for (const std::uint64_t value : {k == 0 ? 0 : (std::uint64_t{1} << (7 * k)) - 1, std::uint64_t{1} << (7 * k)}) {
      cases.push_back({"uint64", [=](ProtoSink& s) { s.writeUInt64NoTag(value); },
                       [=](std::uint8_t* p) { return gpb::io::CodedOutputStream::WriteVarint64ToArray(value, p); },
                       [=](std::byte* p) { return VarintStore::store64(p, value); }, VarintStore::kReach64});
      if (value <= INT32_MAX) {
        const auto v32 = static_cast<std::int32_t>(value);
        cases.push_back({"int32", [=](ProtoSink& s) { s.writeInt32NoTag(v32); },
                         [=](std::uint8_t* p) { return gpb::io::CodedOutputStream::WriteVarint32SignExtendedToArray(v32, p); },
                         [=](std::byte* p) { return VarintStore::storeInt32(p, v32); }, VarintStore::kReach64});
      }
    }
  }
  for (const std::int64_t value : {std::int64_t{-1}, std::int64_t{-2}, std::int64_t{-128}, std::int64_t{INT32_MIN},
                                   std::int64_t{INT32_MIN} - 1, std::int64_t{INT64_MIN}}) {
    cases.push_back({"int64", [=](ProtoSink& s) { s.writeInt64NoTag(value); },
                     [=](std::uint8_t* p) {
                       return gpb::io::CodedOutputStream::WriteVarint64ToArray(static_cast<std::uint64_t>(value), p);
                     },
                     [=](std::byte* p) { return VarintStore::store64(p, static_cast<std::uint64_t>(value)); },
                     VarintStore::kReach64});
    if (value >= INT32_MIN) {
      const auto v32 = static_cast<std::int32_t>(value);
      cases.push_back({"int32", [=](ProtoSink& s) { s.writeInt32NoTag(v32); },
                       [=](std::uint8_t* p) { return gpb::io::CodedOutputStream::WriteVarint32SignExtendedToArray(v32, p); },
                       [=](std::byte* p) { return VarintStore::storeInt32(p, v32); }, VarintStore::kReach64});
    }
  }
  for (const Case& c : cases) {
    std::uint8_t expected[16];
    const auto length = static_cast<std::size_t>(c.peer(expected) - expected);
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(length) + " bytes, first " + std::to_string(expected[0]));
    for (std::size_t size = 0; size <= VarintStore::kReach64 + 2; ++size) {
      SCOPED_TRACE("region of " + std::to_string(size));
      GuardedRegion region(size);
      ProtoSink sink;
      region.attach(sink);
      if (size >= length) {
        ASSERT_NO_THROW(c.ours(sink));
        ASSERT_EQ(static_cast<std::size_t>(sink.bytesWritten()), length);
      } else {
        ASSERT_THROW(c.ours(sink), OutOfSpaceException);
        ASSERT_EQ(static_cast<std::size_t>(sink.bytesWritten()), size);
      }
      EXPECT_EQ(std::memcmp(sink.written().data(), expected, sink.written().size()), 0);
      EXPECT_TRUE(region.guardsIntact());
    }
    std::vector<std::byte> out(c.reach + kGuardSize, kGuard);
    ASSERT_EQ(static_cast<std::size_t>(c.store(out.data()) - out.data()), length);
    EXPECT_EQ(std::memcmp(out.data(), expected, length), 0);
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(c.reach), out.end(),
                            [](std::byte b) { return b == kGuard; }));
  }
}

}  // namespace
}  // namespace vaxo::wirelet
