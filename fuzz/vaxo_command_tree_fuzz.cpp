// Arbitrary bytes as the arguments of vaxo, split at zero bytes, parsed by
// the real command tree with every command's options and their converters
// (numbers, index lists, sender ids, slice windows, suffixes, paths), and
// each argument, whole and split at commas as the device options split
// their lists, read as an IP and as a MAC address text. Nothing is run:
// the chosen command would touch the network or files. The invariants: no
// crash, no sanitizer report and no exception out of the parser; a usage
// error names its command and a message, and its help is written; help
// and version requests are written; otherwise a leaf command was chosen;
// an address text read once reads back the same from its own text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/ipc/network/device_address.hpp"
#include "gui/tools/cli/parser/command_line.hpp"
#include "gui/tools/cli/parser/usage_help.hpp"
#include "gui/tools/cli/vaxo_cli.hpp"
#include "util/mac_address.hpp"

namespace {

using namespace vaxo::gui::tools::cli;
using vaxo::core::ipc::network::DeviceAddress;
using vaxo::util::MacAddress;

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

void readAddresses(std::string_view text) {
  try {
    const DeviceAddress address = DeviceAddress::forString(text);
    check(DeviceAddress::forString(address.getSocketAddress().address().toString()) == address);
    static_cast<void>(address.toString());
  } catch (const std::exception&) {
  }
  try {
    const MacAddress mac = MacAddress::fromString(text);
    check(MacAddress::fromString(mac.toString()) == mac);
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments = split(std::string_view(reinterpret_cast<const char*>(data), size), '\0');
  for (const std::string& argument : arguments) {
    readAddresses(argument);
    if (argument.find(',') != std::string::npos) {
      for (const std::string& part : split(argument, ',')) readAddresses(part);
    }
  }

  parser::CommandLine line(VaxoCLI::kInfo);
  VaxoCLI::declare(line.root());
  const parser::ParseResult result = line.parse(arguments);
  check(!result.path.empty() && result.path.front() == &line.root());
  if (result.error) {
    check(result.error->command != nullptr && !result.error->message.empty());
    check(!parser::errorLine(result.error->message, true).empty());
    check(!parser::usageHelp(*result.error->command, false).empty());
    for (const std::string& name : result.error->suggestions) check(!name.empty());
    return 0;
  }
  if (result.request == parser::ParseResult::Request::Help) {
    check(result.requestedBy != nullptr && !parser::usageHelp(*result.requestedBy, true).empty());
  } else if (result.request == parser::ParseResult::Request::Version) {
    check(result.requestedBy != nullptr);
    static_cast<void>(result.requestedBy->versionLines());
  } else {
    check(!result.chosen().isGroup() && result.chosen().command() != nullptr);
  }
  return 0;
}
