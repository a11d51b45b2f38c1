// Our wire-format writer and reader against libprotobuf's CodedOutputStream
// and CodedInputStream on the same values in the same run: varints of every
// length, fixed-width values and length-delimited strings. The final lines
// print ours/peer time ratios (below 1 means ours is faster).
//
// The varint writes and reads take a different set of kCount values each
// iteration, kSets sets in turn, the same sets in the same order on both
// sides. Written or read again and again, one set of 4096 values is a
// sequence the branch predictor learns by heart, which no writer or reader
// of real values meets: on it libprotobuf's byte loop, whose exit depends
// on each value's length, wrote in a little over half the time it takes on
// fresh values of the same distribution (measured: two sets in turn are
// still learned, four are not), and both readers read in two thirds of it.
// Eight sets of 32 KiB still stay in the second-level cache.

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <random>
#include <string>
#include <vector>

#include "support/ratio_reporter.hpp"
#include "wirelet/proto_sink.hpp"
#include "wirelet/proto_source.hpp"
#include "wirelet/utf8_string.hpp"

namespace {

namespace gpb = google::protobuf;
using vaxo::wirelet::ProtoSink;
using vaxo::wirelet::ProtoSource;

constexpr int kCount = 4096;
constexpr std::size_t kSets = 8;

// Values whose varints are spread evenly over all lengths from 1 to 10 bytes
// (a bit width drawn evenly from 1 to 64); set 0 is the one the fixed-width
// cases use.
const std::vector<std::vector<std::uint64_t>>& varintSets() {
  static const std::vector<std::vector<std::uint64_t>> sets = [] {
    std::mt19937_64 random(42);
    std::vector<std::vector<std::uint64_t>> out(kSets);
    for (auto& set : out) {
      for (int i = 0; i < kCount; ++i) {
        const int bits = 1 + static_cast<int>(random() % 64);
        set.push_back(random() >> (64 - bits));
      }
    }
    return out;
  }();
  return sets;
}
const std::vector<std::uint64_t>& varints() { return varintSets()[0]; }

// Mostly small values, as tags, lengths and counters are on the wire.
const std::vector<std::vector<std::uint32_t>>& smallVarintSets() {
  static const std::vector<std::vector<std::uint32_t>> sets = [] {
    std::mt19937 random(7);
    std::vector<std::vector<std::uint32_t>> out(kSets);
    for (auto& set : out) {
      for (int i = 0; i < kCount; ++i) {
        set.push_back(static_cast<std::uint32_t>(random() % 4 == 0 ? random() % 20000 : random() % 128));
      }
    }
    return out;
  }();
  return sets;
}

const std::vector<std::string>& texts() {
  static const std::vector<std::string> values = [] {
    std::mt19937 random(3);
    std::vector<std::string> out;
    for (int i = 0; i < kCount / 4; ++i) out.emplace_back(4 + random() % 40, static_cast<char>('a' + i % 26));
    return out;
  }();
  return values;
}

std::vector<std::byte> buffer(kCount * 16 + 64);

std::span<const std::byte> written(std::size_t n) { return {buffer.data(), n}; }

// ---- writes ----

// write(output, iteration): the iteration's number picks the set of values.
template <class Write>
void oursWrite(benchmark::State& state, Write write) {
  ProtoSink sink;
  std::size_t iteration = 0;
  for (auto _ : state) {
    sink.setOutput(buffer);
    write(sink, iteration++);
    benchmark::DoNotOptimize(buffer.data());
  }
}

template <class Write>
void peerWrite(benchmark::State& state, Write write) {
  std::size_t iteration = 0;
  for (auto _ : state) {
    gpb::io::ArrayOutputStream stream(buffer.data(), static_cast<int>(buffer.size()));
    gpb::io::CodedOutputStream out(&stream);
    write(out, iteration++);
    benchmark::DoNotOptimize(buffer.data());
  }
}

void Varint64Write_ours(benchmark::State& s) {
  oursWrite(s, [](ProtoSink& o, std::size_t i) {
    for (std::uint64_t v : varintSets()[i % kSets]) o.writeUInt64NoTag(v);
  });
}
void Varint64Write_peer(benchmark::State& s) {
  peerWrite(s, [](gpb::io::CodedOutputStream& o, std::size_t i) {
    for (std::uint64_t v : varintSets()[i % kSets]) o.WriteVarint64(v);
  });
}
void SmallVarintWrite_ours(benchmark::State& s) {
  oursWrite(s, [](ProtoSink& o, std::size_t i) {
    for (std::uint32_t v : smallVarintSets()[i % kSets]) o.writeUInt32NoTag(v);
  });
}
void SmallVarintWrite_peer(benchmark::State& s) {
  peerWrite(s, [](gpb::io::CodedOutputStream& o, std::size_t i) {
    for (std::uint32_t v : smallVarintSets()[i % kSets]) o.WriteVarint32(v);
  });
}
void FixedWrite_ours(benchmark::State& s) {
  oursWrite(s, [](ProtoSink& o, std::size_t) {
    for (std::uint64_t v : varints()) {
      o.writeFixed32NoTag(static_cast<std::uint32_t>(v));
      o.writeFixed64NoTag(v);
    }
  });
}
void FixedWrite_peer(benchmark::State& s) {
  peerWrite(s, [](gpb::io::CodedOutputStream& o, std::size_t) {
    for (std::uint64_t v : varints()) {
      o.WriteLittleEndian32(static_cast<std::uint32_t>(v));
      o.WriteLittleEndian64(v);
    }
  });
}
// String fields hold their bytes (read from the wire, or encoded once when set).
const std::vector<vaxo::wirelet::Utf8String>& stringFields() {
  static const std::vector<vaxo::wirelet::Utf8String> values = [] {
    std::vector<vaxo::wirelet::Utf8String> out;
    for (const std::string& t : texts()) out.emplace_back().copyFromEncoded(t);
    return out;
  }();
  return values;
}
void StringWrite_ours(benchmark::State& s) {
  oursWrite(s, [](ProtoSink& o, std::size_t) {
    for (const auto& field : stringFields()) o.writeStringNoTag(field);
  });
}
void StringWrite_peer(benchmark::State& s) {
  peerWrite(s, [](gpb::io::CodedOutputStream& o, std::size_t) {
    for (const std::string& t : texts()) {
      o.WriteVarint32(static_cast<std::uint32_t>(t.size()));
      o.WriteString(t);
    }
  });
}

// ---- reads: each reads what libprotobuf wrote ----

template <class Write>
std::size_t prepare(Write write) {
  gpb::io::ArrayOutputStream stream(buffer.data(), static_cast<int>(buffer.size()));
  gpb::io::CodedOutputStream out(&stream);
  write(out);
  out.Trim();
  return static_cast<std::size_t>(out.ByteCount());
}

template <class Read>
void oursRead(benchmark::State& state, std::size_t n, Read read) {
  ProtoSource source;
  for (auto _ : state) {
    source.setInput(written(n));
    benchmark::DoNotOptimize(read(source));
  }
}

template <class Read>
void peerRead(benchmark::State& state, std::size_t n, Read read) {
  for (auto _ : state) {
    gpb::io::CodedInputStream in(reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<int>(n));
    benchmark::DoNotOptimize(read(in));
  }
}

// The varint reads go over the sets in turn as the writes do, each set as
// libprotobuf wrote it.
using EncodedSets = std::vector<std::vector<std::byte>>;

template <class Sets>
EncodedSets encodeSets(const Sets& sets) {
  EncodedSets out;
  for (const auto& set : sets) {
    std::string bytes;
    {
      gpb::io::StringOutputStream stream(&bytes);
      gpb::io::CodedOutputStream coded(&stream);
      for (const auto v : set) coded.WriteVarint64(v);
    }
    const auto* p = reinterpret_cast<const std::byte*>(bytes.data());
    out.emplace_back(p, p + bytes.size());
  }
  return out;
}

template <class Read>
void oursReadSets(benchmark::State& state, const EncodedSets& sets, Read read) {
  ProtoSource source;
  std::size_t iteration = 0;
  for (auto _ : state) {
    source.setInput(sets[iteration++ % kSets]);
    benchmark::DoNotOptimize(read(source));
  }
}

template <class Read>
void peerReadSets(benchmark::State& state, const EncodedSets& sets, Read read) {
  std::size_t iteration = 0;
  for (auto _ : state) {
    const std::vector<std::byte>& bytes = sets[iteration++ % kSets];
    gpb::io::CodedInputStream in(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    benchmark::DoNotOptimize(read(in));
  }
}

void Varint64Read_ours(benchmark::State& s) {
  oursReadSets(s, encodeSets(varintSets()), [](ProtoSource& in) {
    std::uint64_t sum = 0;
    for (int i = 0; i < kCount; ++i) sum += in.readUInt64();
    return sum;
  });
}
void Varint64Read_peer(benchmark::State& s) {
  peerReadSets(s, encodeSets(varintSets()), [](gpb::io::CodedInputStream& in) {
    std::uint64_t sum = 0;
    std::uint64_t v = 0;
    for (int i = 0; i < kCount; ++i) sum += in.ReadVarint64(&v) ? v : 0;
    return sum;
  });
}
void SmallVarintRead_ours(benchmark::State& s) {
  oursReadSets(s, encodeSets(smallVarintSets()), [](ProtoSource& in) {
    std::uint32_t sum = 0;
    for (int i = 0; i < kCount; ++i) sum += in.readUInt32();
    return sum;
  });
}
void SmallVarintRead_peer(benchmark::State& s) {
  peerReadSets(s, encodeSets(smallVarintSets()), [](gpb::io::CodedInputStream& in) {
    std::uint32_t sum = 0;
    std::uint32_t v = 0;
    for (int i = 0; i < kCount; ++i) sum += in.ReadVarint32(&v) ? v : 0;
    return sum;
  });
}
std::size_t writeFixed() {
  return prepare([](auto& o) {
    for (std::uint64_t v : varints()) {
      o.WriteLittleEndian32(static_cast<std::uint32_t>(v));
      o.WriteLittleEndian64(v);
    }
  });
}
void FixedRead_ours(benchmark::State& s) {
  oursRead(s, writeFixed(), [](ProtoSource& in) {
    std::uint64_t sum = 0;
    for (int i = 0; i < kCount; ++i) sum += in.readFixed32() + in.readFixed64();
    return sum;
  });
}
void FixedRead_peer(benchmark::State& s) {
  peerRead(s, writeFixed(), [](gpb::io::CodedInputStream& in) {
    std::uint64_t sum = 0;
    std::uint32_t a = 0;
    std::uint64_t b = 0;
    for (int i = 0; i < kCount; ++i) {
      in.ReadLittleEndian32(&a);
      in.ReadLittleEndian64(&b);
      sum += a + b;
    }
    return sum;
  });
}
std::size_t writeTexts() {
  return prepare([](auto& o) {
    for (const std::string& t : texts()) {
      o.WriteVarint32(static_cast<std::uint32_t>(t.size()));
      o.WriteString(t);
    }
  });
}
void StringRead_ours(benchmark::State& s) {
  vaxo::wirelet::Utf8String value;
  oursRead(s, writeTexts(), [&value](ProtoSource& in) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < texts().size(); ++i) {
      in.readString(value);
      total += static_cast<std::size_t>(value.size());
    }
    return total;
  });
}
void StringRead_peer(benchmark::State& s) {
  std::string value;
  peerRead(s, writeTexts(), [&value](gpb::io::CodedInputStream& in) {
    std::size_t total = 0;
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < texts().size(); ++i) {
      in.ReadVarint32(&n);
      in.ReadString(&value, static_cast<int>(n));
      total += value.size();
    }
    return total;
  });
}

}  // namespace

BENCHMARK(Varint64Write_ours)->Name("varint64_write/ours");
BENCHMARK(Varint64Write_peer)->Name("varint64_write/peer");
BENCHMARK(SmallVarintWrite_ours)->Name("small_varint_write/ours");
BENCHMARK(SmallVarintWrite_peer)->Name("small_varint_write/peer");
BENCHMARK(FixedWrite_ours)->Name("fixed_write/ours");
BENCHMARK(FixedWrite_peer)->Name("fixed_write/peer");
BENCHMARK(StringWrite_ours)->Name("string_write/ours");
BENCHMARK(StringWrite_peer)->Name("string_write/peer");
BENCHMARK(Varint64Read_ours)->Name("varint64_read/ours");
BENCHMARK(Varint64Read_peer)->Name("varint64_read/peer");
BENCHMARK(SmallVarintRead_ours)->Name("small_varint_read/ours");
BENCHMARK(SmallVarintRead_peer)->Name("small_varint_read/peer");
BENCHMARK(FixedRead_ours)->Name("fixed_read/ours");
BENCHMARK(FixedRead_peer)->Name("fixed_read/peer");
BENCHMARK(StringRead_ours)->Name("string_read/ours");
BENCHMARK(StringRead_peer)->Name("string_read/peer");

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
