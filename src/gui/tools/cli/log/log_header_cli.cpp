/*
 * Prints a log's header fields, then a table with one row per index of its address map. The device
 * table is assembled as a list of columns, each giving a cell for a row index, so the flags only
 * decide which columns are pushed. When a flag asks for device info, the same reader goes on from
 * the header through the entries until the synchronizer reports a complete set. The header table
 * is printed before that scan, so it is already out when the scan finds too little or fails.
 */
#include "gui/tools/cli/log/log_header_cli.hpp"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "clique/components/table.hpp"
#include "core/io/binary/vaxolog/log_format.hpp"
#include "core/io/binary/vaxolog/vaxo_log_reader.hpp"
#include "core/ipc/group/feedback_synchronizer.hpp"
#include "core/ipc/timestamp.hpp"
#include "gui/tools/cli/log/log_paths.hpp"
#include "gui/tools/cli/parser/options.hpp"
#include "gui/tools/config/util/cli_styles.hpp"
#include "gui/tools/config/util/info_column.hpp"
#include "gui/tools/config/util/return_code_error.hpp"
#include "util/shown.hpp"

namespace vaxo::gui::tools::cli::log {

namespace {

namespace vaxolog = core::io::binary::vaxolog;
using config::util::CliStyles;
using config::util::InfoColumn;
using config::util::ReturnCodeError;
using config::util::TableColumn;
using Column = std::shared_ptr<const TableColumn<std::int32_t>>;
using CellTexts = clique::components::CellTexts;

// a + b, held at the ends of the range instead of overflowing.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum can only overflow when both operands have the same sign, so the sign of b alone tells
  // which end was passed: the maximum plus 1 stays the maximum, the minimum plus -1 stays the
  // minimum.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

void printHeaderTable(const vaxolog::LogHeader& header) {
  const std::vector<std::string> headers{"Field", "Value", "Comment"};
  auto table = CliStyles::createTable(headers);
  // A start time of -1 means the header has none; both cells derived from it are then left without
  // a value.
  const bool hasStart = header.getStartTime() != -1;
  std::optional<std::string> start;
  if (hasStart) {
    // A missing offset counts as 0, so the date is then that of the local timestamp alone. With
    // start 1000 and offset 500, formatDate gets 1500.
    const std::int64_t offset = header.hasAbsoluteTimeOffset() ? header.getAbsoluteTimeOffset() : 0;
    start = CliStyles::bold(core::ipc::Timestamp::formatDate(saturatingAdd(header.getStartTime(), offset)));
  }
  table->row(CellTexts{"absStartTime", start, "Derived wall clock starting time [yyyy-MM-dd HH:mm]"});
  table->row(CellTexts{"absTimeOffset",
                       header.hasAbsoluteTimeOffset() ? std::optional(std::to_string(header.getAbsoluteTimeOffset()))
                                                      : std::nullopt,
                       "Delta in [us] between local timestamp and wall clock"});
  table->row(CellTexts{"startTimestamp", hasStart ? std::optional(std::to_string(header.getStartTime())) : std::nullopt,
                       "Local timestamp in [us]"});
  table->render();
}

}  // namespace

// The flags add up: each brings its own columns, and any one of them makes print read entries
// beyond the header.
void LogHeaderCli::declareCommandOptions(parser::Options& o) {
  o.value({"-i", "--input"}, "Path to input .vaxolog file.", input_).required();
  o.flag({"-info", "--info"}, "Adds identification info", info_);
  o.flag({"-fw", "--firmware"}, "Adds firmware info", firmware_);
  o.flag({"-net", "--network"}, "Adds network info", network_);
  o.flag({"-stats", "--statistics"}, "Adds runtime/statistics data", statistics_);
}

void LogHeaderCli::run() {
  if (!input_) throw ReturnCodeError::error("no input files selected");
  logger().printVerbose("Reading " + vaxo::util::shown(input_->native()) + " ...");
  // Made absolute once, so the check, the reader and the failure text all work with the same path.
  const std::filesystem::path absolute = absoluteInput(*input_);
  checkReadable(absolute);
  withFailuresNamed("read", absolute, [&] { print(absolute); });
}

void LogHeaderCli::print(const std::filesystem::path& absolute) {
  const std::unique_ptr<vaxolog::VaxoLogReader> reader = vaxolog::VaxoLogReader::openFile(absolute);
  logger().printVerbose("Reading header...");
  const vaxolog::LogHeader::ImmutableLogHeader header = reader->readHeader();
  // Only a header as opened is printed.
  reader->requireUnchanged();
  printHeaderTable(header);

  const std::shared_ptr<const core::ipc::network::AddressMap> map = header.getAddressMap();
  std::vector<Column> columns;
  columns.push_back(TableColumn<std::int32_t>::column("Index", [](std::int32_t index) { return index; }));
  // The lambda holds its own shared pointer to the map, which keeps the map alive as long as the
  // column. An index without an address gives an empty cell value instead of a null dereference.
  const Column address = TableColumn<std::int32_t>::column("Device Address", [map](std::int32_t index) {
    const core::ipc::network::DeviceAddress* found = map->getAddressByIndex(index);
    return found == nullptr ? std::optional<core::ipc::network::DeviceAddress>() : std::optional(*found);
  });

  // Declared outside the branch that fills it because infoOf refers to it by reference, and the
  // columns built on infoOf are still in use when the table is rendered at the end.
  std::optional<core::ipc::group::FeedbackSynchronizer::GroupInfoEvent> group;
  // Without info flags the table is index and address. With them the address appears only under
  // --network, so --info alone shows no addresses.
  if (!needsInfo()) {
    columns.push_back(address);
  } else {
    logger().printVerbose("Reading through log to find info messages...");
    core::ipc::group::FeedbackSynchronizer::Unfiltered synchronizer(*map, vaxo::util::shown(absolute.native()));
    vaxolog::LogEntry entry;
    bool complete = false;
    // Stops at the entry that completes the set, so the rest of a long log is not read. The one
    // entry object is refilled on each turn.
    while (!complete && reader->hasNextEntry()) {
      reader->readNextEntry(entry);
      if (entry.magic != vaxolog::kInfoMagic) continue;
      complete = synchronizer.trySynchronizeReceived(static_cast<std::uint64_t>(entry.source), entry.timestamp,
                                                     entry.payloadBytes());
    }
    // Reported without a throw: the index column is already in place, so the device table is still
    // printed with that column alone.
    if (!complete) {
      logger().printError("Log does not contain info messages: " + vaxo::util::shown(absolute.native()));
    } else {
      // Sized by the address map, so group info and table rows share the same indexes.
      group.emplace(map->size());
      synchronizer.copyGroupInfo(*group);
      // Gives null for an index outside the group: with 3 devices, 0 to 2 find an info, while -1
      // and 3 do not. The sign is tested before the cast to an unsigned type.
      const auto infoOf = [&group](std::int32_t index) -> const core::messages::Info* {
        if (index < 0 || static_cast<std::size_t>(index) >= group->getInfo().size()) return nullptr;
        return &group->getInfo()[static_cast<std::size_t>(index)];
      };
      const auto add = [&](const InfoColumn& column) { columns.push_back(column.fromIndex(infoOf)); };
      // Column order is fixed by the order of these blocks, whatever order the flags were typed
      // in.
      if (info_) {
        add(InfoColumn::Family);
        add(InfoColumn::Name);
        add(InfoColumn::Serial);
        add(InfoColumn::Type);
        add(InfoColumn::Controller);
      }
      if (statistics_) add(InfoColumn::Uptime);
      if (network_) {
        columns.push_back(address);
        add(InfoColumn::MacAddress);
        add(InfoColumn::InetAddress);
        add(InfoColumn::Netmask);
        add(InfoColumn::InetAddressMode);
      }
      if (firmware_) {
        add(InfoColumn::FirmwareMode);
        add(InfoColumn::FirmwareType);
        add(InfoColumn::FirmwareRevision);
        add(InfoColumn::ApplicationHash);
        add(InfoColumn::BootloaderHash);
      }
    }
  }
  // Rows are bare indexes that the columns turn into cells: a map of 3 devices gives 0, 1, 2, an
  // empty one no rows.
  std::vector<std::int32_t> rows;
  for (std::int32_t i = 0; i < map->size(); ++i) rows.push_back(i);
  // Repeated here because entries may have been read since the first check; it has to come before
  // the device table is rendered.
  reader->requireUnchanged();
  CliStyles::createPopulatedTable(columns, rows)->render();
  reader->close();
}

}  // namespace vaxo::gui::tools::cli::log
