// JSON text of one message with fields of every kind (integers of each
// width, floats and doubles, a string with escapes and non-ASCII text,
// bytes, an enum, a nested message and repeated fields), written by our
// JsonSink and by libprotobuf's MessageToJsonString on the same message: the
// peer's copy is parsed from our wire bytes. Both write compact text into a
// reused buffer; throughput is in bytes of each side's own text per second.

#include <google/protobuf/util/json_util.h>

#include <cstdlib>
#include <string>

#include "support/ratio_reporter.hpp"
#include "test_message.hpp"
#include "wirelet_test.pb.h"

namespace {

using vaxo::wirelet::JsonSink;
using vaxo::wirelet::test::TestMessage;

const TestMessage& mixedMessage() {
  static TestMessage m;
  static const bool filled = [] {
    m.setI32(-123456).setU32(4000000000u).setI64(-9007199254740993).setU64(18446744073709551615ull);
    m.setS64(-42).setF32(0xDEADBEEFu).setF64(1234567890123ull).setFlt(3.14159f).setDbl(-2.718281828459045);
    m.setFlag(true).setColor(1).setName("actuator \"A\" \xC3\xA9t\xC3\xA9 \\ tab\there");
    const char blob[] = "\x00\x01\x02\xFF binary payload of some length";
    m.setBlob(std::as_bytes(std::span<const char>(blob, sizeof blob - 1)));
    m.getMutableNested().setValue(7).setLabel("nested label");
    for (int i = 0; i < 16; ++i) {
      m.getMutableInts().add(i * 1000 - 5000);
      m.getMutableFloats().add(static_cast<float>(i) * 0.1f + 0.001f);
      m.getMutableLongs().add(std::int64_t{i} * 123456789012LL);
      m.getMutableColors().addValue(i % 3);
    }
    for (const char* name : {"position", "velocity", "effort"}) m.getMutableNames().next().copyFrom(name);
    for (int i = 0; i < 3; ++i) m.getMutableChildren().next().setValue(i).setLabel("child");
    m.setLateField(99);
    return true;
  }();
  static_cast<void>(filled);
  return m;
}

const wirelet_oracle::TestMessage& peerMessage() {
  static const wirelet_oracle::TestMessage message = [] {
    wirelet_oracle::TestMessage m;
    const auto wire = mixedMessage().toByteArray();
    if (!m.ParseFromArray(wire.data(), static_cast<int>(wire.size()))) std::abort();
    return m;
  }();
  return message;
}

void JsonMixed_ours(benchmark::State& state) {
  const TestMessage& message = mixedMessage();
  JsonSink sink = JsonSink::newInstance();
  for (auto _ : state) {
    sink.clear();
    sink.writeMessage(message);
    benchmark::DoNotOptimize(sink.getBuffer().array());
  }
  const auto bytes = static_cast<std::int64_t>(sink.getBuffer().length());
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["json_bytes"] = static_cast<double>(bytes);
}

void JsonMixed_peer(benchmark::State& state) {
  const wirelet_oracle::TestMessage& message = peerMessage();
  std::string text;
  google::protobuf::util::JsonPrintOptions options;
  for (auto _ : state) {
    text.clear();
    if (!google::protobuf::util::MessageToJsonString(message, &text, options).ok()) std::abort();
    benchmark::DoNotOptimize(text.data());
  }
  const auto bytes = static_cast<std::int64_t>(text.size());
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["json_bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(JsonMixed_ours)->Name("json_mixed_message/ours");
BENCHMARK(JsonMixed_peer)->Name("json_mixed_message/peer");

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
