#pragma once
// Test logs from the independent writer tests/core/io/binary/make_logs.py
// (Python struct records, frames from python3-protobuf), and what that
// writer says a reader must find in them, parsed from its .lines sidecar.
// A test that includes this defines VAXO_MAKE_LOGS as the script's path.
//
//   const LogFixture log = makeLog("interleaved", dir.file("a.vaxolog"));
//   EXPECT_EQ(log.entries.size(), readAll(log.file).size());

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_builders.hpp"
#include "subprocess.hpp"

namespace vaxo::testing {

struct FixtureEntry {
  std::string type;  // "Feedback", "Info" or "UserState"
  std::int64_t source = 0;
  std::int32_t sourceIndex = -1;  // -1 when the map lacks the source
  std::int64_t timestamp = 0;
  std::int32_t length = 0;
  bool mappedOnly = false;  // only the mapped raw reader can hold it
  std::vector<std::byte> payload;
};

// How a road through the readers ends: "clean", "eofLine" (printed by the
// raw readers) or "error" of a kind ("eof", "index", "state", "argument",
// "negative", "truncated").
struct FixtureOutcome {
  std::string end;
  std::string kind;
  bool beforeHeader = false;
  std::string message;
};

struct LogFixture {
  std::filesystem::path file;
  std::vector<std::int64_t> addresses;
  std::int64_t startTime = -1;
  std::int64_t absoluteTimeOffset = 0;
  bool hasAbsoluteTimeOffset = false;
  std::vector<FixtureEntry> entries;
  // By road: "reader", "mapped", "streaming".
  std::map<std::string, FixtureOutcome> outcome;
};

inline std::filesystem::path makeLogsScript() { return VAXO_MAKE_LOGS; }

inline std::vector<std::string> logFixtureCases() {
  const ProcessResult listed = runProcess({"/usr/bin/python3", makeLogsScript().string(), "--list"});
  if (listed.exitCode != 0) throw std::runtime_error("make_logs.py --list failed: " + listed.err);
  std::vector<std::string> cases;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) cases.push_back(line);
  }
  return cases;
}

inline LogFixture parseLogFixture(const std::filesystem::path& file) {
  LogFixture fixture;
  fixture.file = file;
  std::ifstream in(file.string() + ".lines");
  if (!in) throw std::runtime_error("no sidecar for " + file.string());
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string what;
    fields >> what;
    if (what == "header") {
      int has = 0;
      std::size_t n = 0;
      fields >> fixture.startTime >> fixture.absoluteTimeOffset >> has >> n;
      fixture.hasAbsoluteTimeOffset = has != 0;
      fixture.addresses.resize(n);
      for (auto& address : fixture.addresses) fields >> address;
    } else if (what == "entry") {
      FixtureEntry entry;
      int mappedOnly = 0;
      std::string hex;
      fields >> entry.type >> entry.source >> entry.sourceIndex >> entry.timestamp >> entry.length >> mappedOnly >> hex;
      entry.mappedOnly = mappedOnly != 0;
      if (hex != "-") entry.payload = fromHex(hex);
      fixture.entries.push_back(std::move(entry));
    } else if (what == "outcome") {
      std::string road;
      FixtureOutcome outcome;
      int before = 0;
      fields >> road >> outcome.end >> outcome.kind >> before;
      outcome.beforeHeader = before != 0;
      std::getline(fields, outcome.message);
      if (!outcome.message.empty() && outcome.message.front() == ' ') outcome.message.erase(0, 1);
      if (outcome.kind == "-") outcome.kind.clear();
      fixture.outcome[road] = outcome;
    }
  }
  return fixture;
}

// Writes the case's log to the file (and its sidecars beside it).
inline LogFixture makeLog(const std::string& name, const std::filesystem::path& file) {
  const ProcessResult made = runProcess({"/usr/bin/python3", makeLogsScript().string(), name, file.string()});
  if (made.exitCode != 0) throw std::runtime_error("make_logs.py " + name + " failed: " + made.err);
  return parseLogFixture(file);
}

}  // namespace vaxo::testing
