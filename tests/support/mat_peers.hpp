#pragma once
// What the MAT tests share: a buffer sink with its bytes, hex texts, and
// the check of a written file by the independent readers of mat_peers.py
// (Python's own walk and zlib, scipy, Octave, matdump). Relies on the test
// linking vaxo_matlab_mat and vaxo_test_support.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "matlab/mat/types/sinks.hpp"
#include "matlab/mat/util/byte_buffer.hpp"
#include "subprocess.hpp"

namespace vaxo::mattest {

namespace util = matlab::mat::util;
namespace types = matlab::mat::types;

// A buffer sink over capacity bytes of ordinary memory in the given order.
struct CapturedSink {
  explicit CapturedSink(std::size_t capacity = 1 << 16,
                        util::ByteOrder order = util::ByteOrder::LittleEndian)
      : buffer(util::ByteBuffer::allocate(static_cast<std::int64_t>(capacity))) {
    buffer->order(order);
    sink = types::Sinks::wrap(buffer);
  }
  std::vector<std::byte> bytes() const {
    return {buffer->data(), buffer->data() + buffer->position()};
  }
  std::string hex() const;

  util::BufferPtr buffer;
  std::unique_ptr<types::Sink> sink;
};

inline std::string hexOf(std::span<const std::byte> bytes);

// Runs mat_peers.py over file with the variables it must hold: (name,
// rows, cols, column-major values). Returns what failed, empty when all
// readers agree.
struct ExpectedVariable {
  std::string name;
  std::int32_t rows;
  std::int32_t cols;
  std::vector<double> values;
};
inline std::string checkWithPeers(const std::filesystem::path& file, const std::vector<ExpectedVariable>& variables,
                                  const std::vector<std::string>& readers = {});

inline std::string hexOf(std::span<const std::byte> bytes) {
  std::string text;
  char two[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, "%02X", static_cast<unsigned>(bytes[i]));
    if (i != 0) text += ' ';
    text += two;
  }
  return text;
}

inline std::string CapturedSink::hex() const { return hexOf(bytes()); }

inline std::string checkWithPeers(const std::filesystem::path& file, const std::vector<ExpectedVariable>& variables,
                           const std::vector<std::string>& readers) {
  const std::filesystem::path json = file.string() + ".expect.json";
  const std::filesystem::path bin = file.string() + ".expect.bin";
  {
    std::ofstream out(json);
    out << "{\"variables\": [";
    for (std::size_t i = 0; i < variables.size(); ++i) {
      out << (i ? ", " : "") << "{\"name\": \"" << variables[i].name << "\", \"dims\": [" << variables[i].rows << ", "
          << variables[i].cols << "]}";
    }
    out << "]}";
    std::ofstream values(bin, std::ios::binary);
    for (const ExpectedVariable& v : variables) {
      values.write(reinterpret_cast<const char*>(v.values.data()),
                   static_cast<std::streamsize>(v.values.size() * sizeof(double)));
    }
  }
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(VAXO_TEST_SUPPORT_SOURCE) + "/mat_peers.py",
                                   file.string(), json.string()};
  argv.insert(argv.end(), readers.begin(), readers.end());
  const auto result = vaxo::testing::runProcess(argv, {}, std::chrono::seconds(240));
  if (result.exitCode == 0) return "";
  return "exit " + std::to_string(result.exitCode) + ":\n" + result.out + result.err;
}

}  // namespace vaxo::mattest
