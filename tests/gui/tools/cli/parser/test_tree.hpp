/*
 * Gives the parser tests a ready command tree whose leaves can be inspected after a run. Each leaf
 * binds its own fields to options and parameters in declareOptions, the parser fills them, and
 * call() only counts and returns a preset code, or throws. TestTree hands the leaves to its
 * CommandLine and keeps plain pointers to those a test reads, so the tree has to outlive these
 * reads.
 */
#pragma once
// A small tree with every kind of option and parameter, and a terminal that
// records what the parser prints.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/tools/cli/parser/command_line.hpp"

namespace vaxo::gui::tools::cli::parser::testing {

struct RecordingTerminal final : Terminal {
  explicit RecordingTerminal(bool colour = false) : colour(colour) {}
  // Appends, so text written in several pieces compares as one string.
  void write(Stream stream, std::string_view text) override { (stream == Stream::Out ? out : err) += text; }
  // Gives the same answer for both streams.
  bool colored(Stream) const override { return colour; }

  bool colour;
  std::string out;
  std::string err;
};

enum class Mode { errorlog, info, fbk };
enum class Format { csv, mat };

struct Levels final : OptionGroup {
  // Binds to the fields of this group object, so each leaf that holds a group has its own values.
  void declareOptions(Options& o) override {
    o.flag({"--verbose"}, "Enable verbose output", verbose);
    o.flag({"--debug"}, "Enable debug output", debug);
  }
  bool verbose = false;
  bool debug = false;
};

struct Counted : Command {
  int call() override {
    ++calls;
    return result;
  }
  int calls = 0;
  // Returned unchanged by call(), so a test can set it before a run and expect it as the exit
  // code.
  int result = 0;
};

struct Probe final : Counted {
  // The help of the command shows both lines; the command list of its parent shows only the first.
  static constexpr CommandInfo kInfo{"probe", "probes things.\nA second line."};
  void declareOptions(Options& o) override {
    o.flag({"--json"}, "Prints output as JSON", json);
    o.flag({"-stats", "--statistics"}, "Adds runtime/statistics data", stats);
    o.value({"-p", "--port"}, "Port to use", port);
    o.value({"--senderid"}, "Unique sender id.", senderId);
    o.list({"-ip", "--ip-address"}, "IP address of target device.", ipAddresses).split(",");
    o.list({"-i", "--input"}, "Input file. May occur more than once", inputs).label("file");
    o.value({"--max-time"}, "Maximum time", maxTime);
    o.value({"--format"}, "Result format", format, choices<Format>({{"csv", Format::csv}, {"mat", Format::mat}}));
    // Added last, so the group's switches follow "--format" in the help.
    o.add(levels);
  }
  bool json = false;
  bool stats = false;
  std::int32_t port = 16665;
  std::optional<std::int32_t> senderId;
  // The outer optional separates an option not given from one given with an empty value.
  std::optional<std::vector<std::string>> ipAddresses;
  std::vector<std::filesystem::path> inputs;
  double maxTime = INFINITY;
  Format format = Format::mat;
  Levels levels;
};

struct Poll final : Counted {
  static constexpr CommandInfo kInfo{"poll", "polls."};
  void declareOptions(Options& o) override {
    // Required unless marked optional, so "grp poll" without a mode is an error.
    o.positional("mode", "Chooses the operating mode [errorlog, info, fbk]", mode,
                 choices<Mode>({{"errorlog", Mode::errorlog}, {"info", Mode::info}, {"fbk", Mode::fbk}}));
    o.value({"--frequency"}, "Sets the frequency [Hz].", frequency);
  }
  Mode mode = Mode::errorlog;
  double frequency = 10;
};

struct Slice final : Counted {
  static constexpr CommandInfo kInfo{"slice", "slices."};
  void declareOptions(Options& o) override {
    o.value({"-i", "--input"}, "Path to input file.", input).required();
    o.value({"-o", "--output"}, "Path to the output file.", output).required();
  }
  std::optional<std::filesystem::path> input;
  std::optional<std::filesystem::path> output;
};

struct Rest final : Counted {
  static constexpr CommandInfo kInfo{"rest", "takes the rest."};
  void declareOptions(Options& o) override {
    o.positional("files", "", files).optional();
    // At 36 characters this name is too wide for the help's name column.
    o.flag({"--a-switch-with-a-name-much-too-long"}, "Starts on its own line", flag);
  }
  std::vector<std::string> files;
  bool flag = false;
};

struct Thrower final : Command {
  static constexpr CommandInfo kInfo{"thrower", "fails."};
  int call() override { throw std::runtime_error("boom"); }
};

inline std::vector<std::string> toolVersion() { return {"tool 1.0", "second line"}; }

// root "tool": probe, grp (poll, slice), secret (hidden: thrower), rest.
struct TestTree {
  TestTree() : line(CommandInfo{"tool", "A test tool.", false, &toolVersion}) {
    // The constructor body runs after the pointers below have been set to null, so the value
    // stored by own() stays.
    line.root().add(Probe::kInfo, own(probe));
    // Both adds are chained on the new group, so poll and slice land below grp, not below the
    // root.
    line.root().group({"grp", "a group.\nMore about it."}).add(Poll::kInfo, own(poll)).add(Slice::kInfo, own(slice));
    line.root().group({"secret", "hidden things", true}).add<Thrower>();
    line.root().add(Rest::kInfo, own(rest));
  }

  template <class C>
  static std::unique_ptr<C> own(C*& pointer) {
    // The address is taken before ownership moves on; it stays valid as long as the tree keeps the
    // object.
    auto object = std::make_unique<C>();
    pointer = object.get();
    return object;
  }

  // The node at these words below the root.
  const CommandNode& node(const std::vector<std::string_view>& words) const {
    // No words give the root itself.
    const CommandNode* node = &line.root();
    for (const std::string_view word : words) node = node->findSubcommand(word);
    return *node;
  }

  CommandLine line;
  Probe* probe = nullptr;
  Poll* poll = nullptr;
  Slice* slice = nullptr;
  Rest* rest = nullptr;
};

}  // namespace vaxo::gui::tools::cli::parser::testing
