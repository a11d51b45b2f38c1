// The generated messages against libprotobuf's generated C++ for the same
// schemas (packages renamed to peer.protocol): decoding into a reused
// message, encoding (measure and write) and JSON text, on a root message
// with every part and every field filled, on a full motor-driver
// configuration, on the lookup's 19-byte info request and on a module's
// reply to it. Both sides decode
// the same bytes. "allocs" counts heap allocations per iteration; a decode
// into a reused message should make none.

#include <benchmark/benchmark.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>
#include <google/protobuf/util/json_util.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "protocol/message_codec.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "vaxo/protocol/protos/core/root_message.pb.h"
#include "support/ratio_reporter.hpp"
#include "wirelet/json_sink.hpp"
#include "wirelet/proto_source.hpp"

namespace {

// Builds protobuf wire bytes once per process through libprotobuf reflection, then times two
// implementations decoding, encoding and printing them. A benchmark's Arg selects the bytes
// through input(); the function prepares its message and buffers, samples the shared allocation
// counter, runs the timed loop and hands the sample to countAllocations, which reports the
// difference per iteration. That order matters: whatever is allocated before the sample stays out
// of the figure. The counter is process-wide, so an allocation on another thread during a loop is
// counted too.
std::atomic<std::size_t> allocations{0};

}  // namespace

// Counting replacements of the global allocation functions; GCC takes the
// malloc/free pair inside them for a mismatch once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Array new is counted as well, since its default version calls this one. Direct malloc calls and
// the over-aligned forms of new do not pass through here.
void* operator new(std::size_t size) {
  // Relaxed order is enough because only the total matters and no other data is published through
  // it. The increment comes before malloc, so a failed request counts too.
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhausted memory here, while new must return
  // a non-null pointer even for size 0; hence the one-byte minimum.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Must release with free because the replaced new takes its memory from malloc. Frees are not
// counted, and a null pointer is harmless to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

namespace pb = google::protobuf;
using Ours = vaxo::protocol::protos::core::RootMessage;
using Peer = peer::protocol::protos::core::RootMessage;

// Fills every field of the message and of every message below it; repeated
// fields get two elements. Values are finite and of typical sizes.
class FullFiller {
 public:
  // Walks the descriptor in declaration order and recurses through set and add into submessages.
  // The recursion ends only if no message type contains itself, directly or through others. Within
  // a oneof, a later member replaces an earlier one, so just the last stays set.
  void fill(pb::Message& message) {
    const pb::Descriptor& type = *message.GetDescriptor();
    for (int i = 0; i < type.field_count(); ++i) {
      const pb::FieldDescriptor& field = *type.field(i);
      // Reflection treats a Set call on a repeated field, or an Add call on a singular one, as a
      // fatal usage error, so the two kinds must be kept apart.
      if (field.is_repeated()) {
        for (int n = 0; n < 2; ++n) add(message, field);
      } else {
        set(message, field);
      }
    }
  }

 private:
  // Never negative, so a plain int32 varint stays short: 100000 takes three bytes, whereas any
  // negative int32 would take ten.
  std::int32_t small() { return std::uniform_int_distribution<std::int32_t>(0, 100000)(random_); }
  float real() { return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(random_); }
  // Bytes and string fields share CPPTYPE_STRING, so type() has to tell them apart. A string has
  // at most 13 characters, as in "module-100000"; a bytes field has 16.
  std::string text(const pb::FieldDescriptor& field) {
    return field.type() == pb::FieldDescriptor::TYPE_BYTES ? std::string(16, '\x5a') : "module-" + std::to_string(small());
  }
  // Picks by position in the enum's declaration, not by number, so gaps in the numbering cannot
  // yield an undeclared value: a draw of 7 with 3 values gives index 1.
  const pb::EnumValueDescriptor* enumValue(const pb::FieldDescriptor& field) {
    return field.enum_type()->value(small() % field.enum_type()->value_count());
  }

  void set(pb::Message& m, const pb::FieldDescriptor& f) {
    const pb::Reflection& r = *m.GetReflection();
    switch (f.cpp_type()) {
      case pb::FieldDescriptor::CPPTYPE_INT32: r.SetInt32(&m, &f, small()); break;
      // The LL factor makes the product 64-bit: 100000 * 1000003 is 100,000,300,000, beyond the
      // range of int32.
      case pb::FieldDescriptor::CPPTYPE_INT64: r.SetInt64(&m, &f, small() * 1000003LL); break;
      case pb::FieldDescriptor::CPPTYPE_UINT32: r.SetUInt32(&m, &f, static_cast<std::uint32_t>(small())); break;
      // The cast must come before the shift; in 32 signed bits any draw from 2048 up would
      // overflow, as 2048 << 20 is already 2^31.
      case pb::FieldDescriptor::CPPTYPE_UINT64: r.SetUInt64(&m, &f, static_cast<std::uint64_t>(small()) << 20); break;
      case pb::FieldDescriptor::CPPTYPE_FLOAT: r.SetFloat(&m, &f, real()); break;
      case pb::FieldDescriptor::CPPTYPE_DOUBLE: r.SetDouble(&m, &f, real() * 1e-3); break;
      // With true the field is written to the wire even where it has no presence tracking; false
      // would then be omitted as the default.
      case pb::FieldDescriptor::CPPTYPE_BOOL: r.SetBool(&m, &f, true); break;
      case pb::FieldDescriptor::CPPTYPE_ENUM: r.SetEnum(&m, &f, enumValue(f)); break;
      case pb::FieldDescriptor::CPPTYPE_STRING: r.SetString(&m, &f, text(f)); break;
      case pb::FieldDescriptor::CPPTYPE_MESSAGE: fill(*r.MutableMessage(&m, &f)); break;
    }
  }

  // The repeated counterpart of set, with the same value rules; a change to the values in one
  // needs the same change in the other to keep them alike.
  void add(pb::Message& m, const pb::FieldDescriptor& f) {
    const pb::Reflection& r = *m.GetReflection();
    switch (f.cpp_type()) {
      case pb::FieldDescriptor::CPPTYPE_INT32: r.AddInt32(&m, &f, small()); break;
      case pb::FieldDescriptor::CPPTYPE_INT64: r.AddInt64(&m, &f, small() * 1000003LL); break;
      case pb::FieldDescriptor::CPPTYPE_UINT32: r.AddUInt32(&m, &f, static_cast<std::uint32_t>(small())); break;
      case pb::FieldDescriptor::CPPTYPE_UINT64: r.AddUInt64(&m, &f, static_cast<std::uint64_t>(small()) << 20); break;
      case pb::FieldDescriptor::CPPTYPE_FLOAT: r.AddFloat(&m, &f, real()); break;
      case pb::FieldDescriptor::CPPTYPE_DOUBLE: r.AddDouble(&m, &f, real() * 1e-3); break;
      case pb::FieldDescriptor::CPPTYPE_BOOL: r.AddBool(&m, &f, true); break;
      case pb::FieldDescriptor::CPPTYPE_ENUM: r.AddEnum(&m, &f, enumValue(f)); break;
      case pb::FieldDescriptor::CPPTYPE_STRING: r.AddString(&m, &f, text(f)); break;
      case pb::FieldDescriptor::CPPTYPE_MESSAGE: fill(*r.AddMessage(&m, &f)); break;
    }
  }

  // The fixed seed makes a new filler repeat the same draws, so inputs stay the same between runs
  // with the same schema and standard library. Reordering or adding draws shifts all later values.
  std::mt19937 random_{20261221};
};

std::vector<std::byte> bytesOf(const pb::Message& message) {
  const std::string s = message.SerializeAsString();
  const auto* p = reinterpret_cast<const std::byte*>(s.data());
  // The braces select the vector's iterator-range constructor, since pointers do not convert to
  // std::byte elements.
  return {p, p + s.size()};
}

// The three inputs, as libprotobuf writes them.
std::vector<std::byte> fullRoot() {
  Peer root;
  FullFiller().fill(root);
  return bytesOf(root);
}

std::vector<std::byte> motorDriverSettings() {
  Peer root;
  // The mutable accessors create both enclosing messages, so the result is still a root message,
  // with only this one branch present.
  FullFiller().fill(*root.mutable_settings()->mutable_motor_driver());
  return bytesOf(root);
}

std::vector<std::byte> infoRequest() {
  Peer root;
  root.set_request_hardware_info(true);
  root.set_request_firmware_info(true);
  root.set_request_settings(true);
  root.set_request_command(true);
  root.set_request_feedback(true);
  root.set_request_module_state(true);
  root.set_request_ethernet_info(peer::protocol::protos::core::EthernetInfo::INFO);
  return bytesOf(root);
}

// What a module answers to the info request: its identity and times, and
// every part the request asks for, filled; the Ethernet info without its
// switch table, which only the other request type asks for.
std::vector<std::byte> infoReply() {
  Peer root;
  root.set_sender_id(0x0123456789ABLL);
  root.set_rx_time(1766357000123456LL);
  root.set_tx_time(1766357000123789LL);
  // One filler serves all the parts, so they continue a single random sequence; changing the order
  // of the fill calls changes their contents.
  FullFiller filler;
  filler.fill(*root.mutable_feedback());
  filler.fill(*root.mutable_command());
  filler.fill(*root.mutable_settings());
  filler.fill(*root.mutable_module_state());
  filler.fill(*root.mutable_firmware_info());
  filler.fill(*root.mutable_hardware_info());
  filler.fill(*root.mutable_ethernet_info());
  // fill has no way to skip a field, so the table is removed afterwards; its draws have still been
  // consumed.
  root.mutable_ethernet_info()->clear_switch_table();
  return bytesOf(root);
}

// The first call builds all four inputs and later calls return references that stay valid until
// exit. The index is not checked and must be 0 to 3, in the order of the constants below.
const std::vector<std::byte>& input(int which) {
  static const std::vector<std::byte> inputs[] = {fullRoot(), motorDriverSettings(), infoRequest(), infoReply()};
  return inputs[which];
}

// Expects the count sampled just before the loop. Since C++17 the right side of an assignment is
// evaluated first, so inserting the counter's key is not included. With kAvgIterations, 3000
// allocations over 1000 iterations show as 3.
void countAllocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
  state.counters["bytes"] = static_cast<double>(input(static_cast<int>(state.range(0))).size());
}

void decodeOurs(benchmark::State& state) {
  const auto& bytes = input(static_cast<int>(state.range(0)));
  Ours root;
  vaxo::wirelet::ProtoSource source;
  source.setInput(bytes);
  root.mergeFrom(source);  // the containers reach their working size once
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    // Merging appends to repeated fields, so without the clear two elements would become four on
    // the next pass. The source needs its input set again because the previous merge has read it
    // to the end.
    root.clear();
    source.setInput(bytes);
    root.mergeFrom(source);
    benchmark::DoNotOptimize(root);
  }
  countAllocations(state, before);
}

void decodePeer(benchmark::State& state) {
  const auto& bytes = input(static_cast<int>(state.range(0)));
  Peer root;
  // An untimed first parse, as in decodeOurs, so that the memory the message keeps for reuse is
  // already there when the count is sampled.
  root.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    // ParseFromArray clears the message first; ours decodes by merging, so
    // it clears explicitly above.
    root.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
    benchmark::DoNotOptimize(root);
  }
  countAllocations(state, before);
}

void encodeOurs(benchmark::State& state) {
  const auto& bytes = input(static_cast<int>(state.range(0)));
  Ours root;
  vaxo::protocol::MessageCodec::mergeFrom(bytes, root);
  // A send buffer has room past the message, as a datagram buffer has for
  // any message it carries: the codec's usual path, the raw writer.
  std::vector<std::byte> out(bytes.size() + vaxo::protocol::protos::MessageInternals::kRawSlack);
  // Sampled after the message and the output buffer exist, so only what encode itself allocates is
  // counted.
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vaxo::protocol::MessageCodec::encode(root, out));
    // Makes the compiler assume that the written bytes are read, so the stores into out cannot be
    // dropped.
    benchmark::ClobberMemory();
  }
  countAllocations(state, before);
}

void encodePeer(benchmark::State& state) {
  const auto& bytes = input(static_cast<int>(state.range(0)));
  Peer root;
  root.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  // The same size as in encodeOurs, slack included, though SerializeToArray needs room for the
  // message alone; it takes the size as a capacity and returns false if the message does not fit.
  std::vector<std::byte> out(bytes.size() + vaxo::protocol::protos::MessageInternals::kRawSlack);
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(root.SerializeToArray(out.data(), static_cast<int>(out.size())));
    benchmark::ClobberMemory();
  }
  countAllocations(state, before);
}

void jsonOurs(benchmark::State& state) {
  const auto& bytes = input(static_cast<int>(state.range(0)));
  Ours root;
  vaxo::protocol::MessageCodec::mergeFrom(bytes, root);
  vaxo::wirelet::JsonSink sink = vaxo::wirelet::JsonSink::newInstance();
  // An untimed first pass, so allocations made only on first use fall before the sample.
  sink.writeMessageSilent(root);
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    sink.clear();
    sink.writeMessageSilent(root);
    benchmark::DoNotOptimize(sink.getBuffer());
  }
  countAllocations(state, before);
}

void jsonPeer(benchmark::State& state) {
  const auto& bytes = input(static_cast<int>(state.range(0)));
  Peer root;
  root.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  // Declared outside the loop so its storage can be reused between iterations. No conversion
  // precedes the sample, so the string's first growth is part of the average.
  std::string text;
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    text.clear();
    benchmark::DoNotOptimize(pb::util::MessageToJsonString(root, &text));
  }
  countAllocations(state, before);
}

// These are positions in the array inside input() and must change together with it.
constexpr int kFullRoot = 0;
constexpr int kMotorDriverSettings = 1;
constexpr int kInfoRequest = 2;
constexpr int kInfoReply = 3;

// The two sides of a case share the prefix before the slash and the same Arg, which state.range(0)
// returns, so they work on identical bytes. The settings and the info request have no JSON case.
BENCHMARK(decodeOurs)->Name("root_decode/ours")->Arg(kFullRoot);
BENCHMARK(decodePeer)->Name("root_decode/peer")->Arg(kFullRoot);
BENCHMARK(encodeOurs)->Name("root_encode/ours")->Arg(kFullRoot);
BENCHMARK(encodePeer)->Name("root_encode/peer")->Arg(kFullRoot);
BENCHMARK(jsonOurs)->Name("root_json/ours")->Arg(kFullRoot);
BENCHMARK(jsonPeer)->Name("root_json/peer")->Arg(kFullRoot);
BENCHMARK(decodeOurs)->Name("settings_decode/ours")->Arg(kMotorDriverSettings);
BENCHMARK(decodePeer)->Name("settings_decode/peer")->Arg(kMotorDriverSettings);
BENCHMARK(encodeOurs)->Name("settings_encode/ours")->Arg(kMotorDriverSettings);
BENCHMARK(encodePeer)->Name("settings_encode/peer")->Arg(kMotorDriverSettings);
BENCHMARK(decodeOurs)->Name("info_request_decode/ours")->Arg(kInfoRequest);
BENCHMARK(decodePeer)->Name("info_request_decode/peer")->Arg(kInfoRequest);
BENCHMARK(encodeOurs)->Name("info_request_encode/ours")->Arg(kInfoRequest);
BENCHMARK(encodePeer)->Name("info_request_encode/peer")->Arg(kInfoRequest);
BENCHMARK(decodeOurs)->Name("info_reply_decode/ours")->Arg(kInfoReply);
BENCHMARK(decodePeer)->Name("info_reply_decode/peer")->Arg(kInfoReply);
BENCHMARK(encodeOurs)->Name("info_reply_encode/ours")->Arg(kInfoReply);
BENCHMARK(encodePeer)->Name("info_reply_encode/peer")->Arg(kInfoReply);
BENCHMARK(jsonOurs)->Name("info_reply_json/ours")->Arg(kInfoReply);
BENCHMARK(jsonPeer)->Name("info_reply_json/peer")->Arg(kInfoReply);

}  // namespace

// The BENCHMARK lines register their cases during static initialization, before main starts, so
// nothing has to be listed here.
int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
