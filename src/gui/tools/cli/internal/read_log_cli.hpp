#pragma once
// `vaxo internal readlog -i <file>`: prints the records of a vaxolog log on
// standard output, one line each, as the raw log reader hands them over:
// feedback and info entries as the compact JSON text of their root message,
// user-state entries as "{}". With --verbose the "Loading file" line, the
// header's text and, before each payload line, a description line
//
//   {"index":<n>,"source":<s>,"type":"<Feedback|Info|UserState>",timestamp:<t>,size:<bytes>}
//
// (index from 1 over every entry handed over; the keys timestamp and size
// unquoted, as the line has always been written) come as well.
//
// The first payload that does not decode ends the command: "Failed to read
// log file. Reason: <the decoder's message>", exit code 1, the lines before
// it already printed. Every input/output failure of opening, reading or
// closing ends the same way; a malformed header keeps its own message. The
// reader is closed on every path.

#include <filesystem>
#include <optional>

#include "gui/tools/config/mixin/base_cli.hpp"

namespace vaxo::gui::tools::cli::internal {

class ReadLogCli final : public config::mixin::BaseCli {
 public:
  static constexpr parser::CommandInfo kInfo{"readlog", "prints vaxolog contents as json."};

 protected:
  void declareCommandOptions(parser::Options& options) override;
  void run() override;

 private:
  std::optional<std::filesystem::path> input_;
};

}  // namespace vaxo::gui::tools::cli::internal
