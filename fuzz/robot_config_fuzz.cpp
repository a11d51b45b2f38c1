// Arbitrary bytes as a robot configuration file, read as the simulator reads
// it, then resolved and checked as tryReadFile does. The invariants: no crash,
// no sanitizer report and no exhausted stack or memory, whatever the aliases
// expand to; every failure is one of the reader's own errors; a record that
// loaded prints, hashes and equals a copy of itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "core/io/yaml/robot_config.hpp"
#include "core/io/yaml/yaml_errors.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"

namespace {

using vaxo::core::io::yaml::RobotConfig;

void require(bool condition) {
  if (!condition) std::abort();
}

// The reader's warnings would flood the fuzzer's output.
class Silent : public vaxo::util::report::Sink {
 public:
  void write(vaxo::util::report::Stream, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Silent silent;
  static const vaxo::util::report::ScopedSink quiet(silent);
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  try {
    RobotConfig config = RobotConfig::parseDocument(bytes, "file:///robots/r1/config.yaml");
    const RobotConfig copy = config;
    require(copy == config && copy.hashCode() == config.hashCode());
    require(!config.toString().empty());
    config.relativizePaths();
    config.validate();
  } catch (const std::logic_error&) {
  } catch (const std::runtime_error&) {
  } catch (...) {
    require(false);
  }
  return 0;
}
