/*
 * Sends a series of info requests, collects the devices that answered and prints them as a table
 * or as JSON. Both forms are built from the same column list, so the flags act on them alike. The
 * device pointers come from the lookup's registry, which is why the lookup stays in scope until
 * printing is done. The order in run() matters: channels start before the first request, and they
 * stop after the device list is taken but before its values are read.
 */
#include "gui/tools/cli/lookup/lookup_cli.hpp"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/device_lookup.hpp"

#include "gui/tools/cli/parser/options.hpp"
#include "gui/tools/config/util/cli_styles.hpp"
#include "gui/tools/config/util/info_column.hpp"
#include "util/network/lookup_addresses.hpp"
#include "util/os.hpp"
#include "wirelet/repeated_field.hpp"
#include "wirelet/string_encoding.hpp"

namespace vaxo::gui::tools::cli::lookup {
namespace {

using config::util::InfoColumn;
using config::util::TableColumn;
using vaxo::util::network::LookupAddresses;
using Device = core::DeviceLookup::Device;
using Column = std::shared_ptr<const TableColumn<Device*>>;

// Appends the JSON literal of text: quoted, escaped, always valid UTF-8.
void appendQuoted(std::string& out, std::string_view text, wirelet::RepeatedByte& scratch) {
  // The buffer is shared between calls to save allocations; without the clear, earlier text would
  // be written out again.
  scratch.clear();
  wirelet::StringEncoding::writeQuotedUtf8(text, scratch);
  const std::span<const std::byte> bytes = scratch.asBytes();
  // The span views the scratch buffer, so its bytes are copied out before the next call clears it.
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The columns the flags choose, in their order.
std::vector<Column> columnsFor(bool statistics, bool network, bool firmware) {
  std::vector<Column> columns;
  // Turns a general info column into one that reads from a Device of the lookup.
  const auto add = [&](const InfoColumn& column) { columns.push_back(column.fromDevice<Device>()); };
  add(InfoColumn::Family);
  add(InfoColumn::Name);
  add(InfoColumn::Serial);
  add(InfoColumn::Type);
  add(InfoColumn::Controller);
  if (statistics) add(InfoColumn::Uptime);
  if (network) {
    columns.push_back(TableColumn<Device*>::column("Device Address", [](Device* device) {
      // The null check lets the column be asked about a row without a device, which then has no
      // address.
      return device == nullptr ? std::nullopt : device->getAddress();
    }));
    add(InfoColumn::MacAddress);
    add(InfoColumn::InetAddress);
    add(InfoColumn::Netmask);
    add(InfoColumn::InetAddressMode);
  }
  if (firmware) {
    add(InfoColumn::FirmwareMode);
    add(InfoColumn::FirmwareType);
    add(InfoColumn::FirmwareRevision);
    add(InfoColumn::ApplicationHash);
    add(InfoColumn::BootloaderHash);
  }
  return columns;
}

// The JSON text of the devices under the columns, without the final line break.
std::string toJson(const std::vector<Column>& columns, const std::vector<Device*>& devices) {
  wirelet::RepeatedByte scratch;
  std::string out = "[\n";
  for (std::size_t d = 0; d < devices.size(); ++d) {
    // The comma follows the previous device's closing brace directly, so two devices are joined as
    // "}, {".
    if (d > 0) out += ",";
    out += " {\n";
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // Written ahead of each column but the first, as JSON allows no comma after the last member.
      if (c > 0) out += ",\n";
      out += "\t";
      appendQuoted(out, columns[c]->getName(), scratch);
      out += ": ";
      // Values are quoted whatever they hold, so numbers such as an uptime appear as JSON strings
      // too.
      appendQuoted(out, columns[c]->getStringValue(devices[d]), scratch);
    }
    out += "\n  }";
  }
  return out + "\n]";
}

}  // namespace

void LookupCli::declareCommandOptions(parser::Options& o) {
  o.flag({"-stats", "--statistics"}, "Adds runtime/statistics data", statistics_);
  o.flag({"-fw", "--firmware"}, "Adds firmware info", firmware_);
  o.flag({"-net", "--network"}, "Adds network info", network_);
  o.flag({"--json"}, "Prints output as JSON", json_);
}

void LookupCli::run() {
  core::DeviceLookup::Options options;
  // The options are filled in before the lookup is constructed from them.
  options.port = port_;
  options.socket.bindAddress = bindAddress_;
  core::DeviceLookup lookup(core::ipc::network::ConnectionFactory::UDP, options);

  LookupAddresses::AddressList addresses;
  // A given enumerator replaces the host's interfaces; the platform is then passed along
  // explicitly.
  if (interfaces_ != nullptr) {
    LookupAddresses::getLookupAddresses(*interfaces_, vaxo::util::OS::PLATFORM(), addresses);
  } else {
    LookupAddresses::getLookupAddresses(addresses);
  }
  // Only a warning: the command goes on and prints whatever it has, even an empty result.
  if (addresses.empty()) logger().printError("[Warning]: could not find any networking interfaces for lookup");
  lookup.setAddresses(addresses.items());

  lookup.getChannels().startAll();
  for (int i = 0; i < kRequestCount; ++i) {
    lookup.requestInfo();
    // The pause also follows the last request, which leaves its answers 50 ms to arrive; ten
    // rounds take about 500 ms.
    std::this_thread::sleep_for(kRequestPause);
  }
  // Fixes which devices are printed: one that answers after this point is left out.
  const std::vector<Device*> devices = lookup.getRegistry().getDevicesSorted();
  // Stopped before printing: the rows no longer change while they are read,
  // and no thread of the lookup outlives the command.
  lookup.getChannels().shutdownAll();

  const std::vector<Column> chosen = columnsFor(statistics_, network_, firmware_);
  if (json_) {
    // toJson ends without a line break, so the text is passed on as it is.
    logger().printInfo(config::mixin::DataText{toJson(chosen, devices)});
  } else {
    config::util::CliStyles::createPopulatedTable(chosen, devices)->render();
  }
}

}  // namespace vaxo::gui::tools::cli::lookup
