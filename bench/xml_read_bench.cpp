// Reading a group safety-parameters document of 100,000 modules through the
// binding (the pull reader, the schemas, the text elements and the number
// vectors) against libexpat parsing the same bytes with empty handlers: the
// floor of any reader built on it. Both run from memory, on one thread, at
// the same priority; expat at its best is one XML_Parse of the whole buffer.

#include <expat.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "core/io/xml/safety/safety_params_format.hpp"
#include "core/io/xml/util/xml_pull_reader.hpp"
#include "support/ratio_reporter.hpp"

namespace {

constexpr int kModules = 100'000;

using vaxo::core::io::xml::safety::SafetyParamsFormat;

// Each entry is cut to eight characters: std::to_string gives six decimals, so 0.25 stays
// "0.250000" while -499.876544 becomes "-499.876". With the separating space, a list takes nine
// bytes per module.
std::string numbers(int seed) {
  std::string text;
  double value = seed * 0.25;
  for (int i = 0; i < kModules; ++i) {
    if (i > 0) text.push_back(' ');
    text += std::to_string(value).substr(0, 8);
    value += 0.1234567;
    // Wraps the value into -500 to 500, so the list mixes signs and one to three whole digits:
    // 500.05 continues at -499.95.
    if (value > 500) value -= 1000;
  }
  return text;
}

// The words repeat in order, so with four of them module 5 gets words[1]. count must be the length
// of the array, since the pointer doesn't carry it.
std::string labels(const char* const* words, int count) {
  std::string text;
  for (int i = 0; i < kModules; ++i) {
    if (i > 0) text.push_back(' ');
    text += words[i % count];
  }
  return text;
}

// Built on the first call and kept, so both benchmarks parse the same bytes; they fetch it before
// their loops, which keeps the building out of the timing.
const std::string& document() {
  static const std::string text = [] {
    const char* stops[] = {"motor_off", "disabled", "motor_hold", "nan"};
    const char* limits[] = {"spring", "motor_hold", "disabled", "motor_off", "nan"};
    std::string d = "<?xml version='1.0' encoding='UTF-8'?>\n<group_safety version=\"1.0.0\">\n";
    d += "  <mstop>\n    <strategy>" + labels(stops, 4) + "</strategy>\n  </mstop>\n";
    d += "  <position>\n    <min_limit>" + numbers(1) + "</min_limit>\n    <max_limit>" + numbers(2) +
         "</max_limit>\n    <limit_strategy>" + labels(limits, 5) + "</limit_strategy>\n  </position>\n";
    for (const char* kind : {"velocity", "effort"}) {
      d += std::string("  <") + kind + ">\n    <min_limit>" + numbers(3) + "</min_limit>\n    <max_limit>" +
           numbers(4) + "</max_limit>\n  </" + kind + ">\n";
    }
    return d + "</group_safety>";
  }();
  return text;
}

// The reader and the parsed parameters live for one iteration, so creating and destroying them is
// part of the measured time.
void readOurs(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    vaxo::core::io::xml::util::XmlPullReader reader(text);
    const auto params =
        vaxo::core::io::xml::util::XSchemaBase::readXml(SafetyParamsFormat::GroupSafetyParams::schema(), reader);
    if (params.getNumDevices() != kModules) state.SkipWithError("wrong module count");
    benchmark::DoNotOptimize(params);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void XMLCALL onStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL onEnd(void*, const XML_Char*) {}
void XMLCALL onText(void*, const XML_Char*, int) {}

void readPeer(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    // XML_TRUE marks the buffer as the last, so an unclosed element is an error too. The text is
    // about 7 MB, well within int.
    if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) {
      state.SkipWithError("expat refused the document");
    }
    // SkipWithError doesn't leave the loop body, so a failed parse still reaches this call and
    // frees its parser.
    XML_ParserFree(parser);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(readOurs)->Name("xml_read_safety/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(readPeer)->Name("xml_read_safety/peer")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
