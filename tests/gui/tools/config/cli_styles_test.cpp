// Compiled twice: with the process's colour output forced on
// (VAXO_TEST_COLOR 1) and off (0).
#include "gui/tools/config/util/cli_styles.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "clique/internal/utils/ansi_detector.hpp"
#include "core/ipc/network/device_address.hpp"
#include "util/process_properties.hpp"

namespace vaxo::gui::tools::config::util {
namespace {

// Used to set the colour property and to build the expected strings, so one set of tests serves
// both modes.
constexpr bool kColor = VAXO_TEST_COLOR != 0;

// Each binary names the suite after its mode, so that ctest, which lists
// the cases of both, tells them apart.
#if VAXO_TEST_COLOR
#define VAXO_CLI_STYLES_SUITE CliStylesColorTest
#else
#define VAXO_CLI_STYLES_SUITE CliStylesPlainTest
#endif

// Fixes the colour mode for the whole binary before the first test runs, whatever terminal or
// environment it is started from.
class ColorEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    // NO_COLOR is a common convention for turning colour off. Removing it keeps a developer's own
    // shell setting out of the result.
    unsetenv("NO_COLOR");
    vaxo::util::ProcessProperties::set("clique.color", kColor ? "always" : "never");
  }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ColorEnvironment);

// Returns the sequence in the colour binary and an empty string in the plain one. The two helpers
// below build on it, so an expected text keeps its visible characters in both modes and differs
// only in its escape sequences.
std::string ifColor(std::string_view sequence) { return kColor ? std::string(sequence) : std::string(); }
// A border glyph: dim bright black.
std::string G(std::string_view glyph) { return ifColor("\x1b[90m\x1b[2m") + std::string(glyph) + ifColor("\x1b[0m"); }
// A header text: green bold, reset by the markup's "[/]".
std::string H(std::string_view text) { return ifColor("\x1b[32m\x1b[1m") + std::string(text) + ifColor("\x1b[0m"); }

// The three fields cover three kinds of cell: plain text, a text that may be absent, and an
// address object that has to be turned into text.
struct Row {
  std::string name;
  std::optional<std::string> serial;
  vaxo::util::IpAddress ip;
};

// The getters return different types, yet each column has the same type, TableColumn<Row>, which
// lets them share one vector.
std::vector<std::shared_ptr<const TableColumn<Row>>> columns() {
  return {
      TableColumn<Row>::column("Name", [](const Row& r) { return r.name; }),
      TableColumn<Row>::column("Serial", [](const Row& r) { return r.serial; }),
      TableColumn<Row>::column("Ip", [](const Row& r) { return r.ip; }),
  };
}

TEST(VAXO_CLI_STYLES_SUITE, MarkupTexts) {
  EXPECT_EQ(CliStyles::bold("Field"), "[bold]Field[/]");
  EXPECT_EQ(CliStyles::withHeaderStyle("Mac"), "[green, bold]Mac[/]");
  const std::vector<std::string> texts = {"Field", "Value"};
  EXPECT_EQ(CliStyles::withHeaderStyle(texts),
            (std::vector<std::string>{"[green, bold]Field[/]", "[green, bold]Value[/]"}));
}

TEST(VAXO_CLI_STYLES_SUITE, CellTexts) {
  const auto name = TableColumn<Row>::column("Name", [](const Row& r) { return r.name; });
  const auto ip = TableColumn<Row>::column("Ip", [](const Row& r) { return r.ip; });
  const auto device = TableColumn<Row>::column("Device Address", [](const Row& r) {
    return core::ipc::network::DeviceAddress(vaxo::util::SocketAddress(r.ip, 16665), 3);
  });
  const auto absent = TableColumn<Row>::column("Serial", [](const Row& r) { return r.serial; });
  const auto number = TableColumn<Row>::column("Count", [](const Row&) { return -42; });
  // 0xC0A8010C read byte by byte is 192, 168, 1 and 12. The name starts with a slash on purpose,
  // to tell text apart from an address.
  const Row row{"/slashed", std::nullopt, vaxo::util::IpAddress::v4(0xC0A8010C)};
  EXPECT_EQ(name->getName(), "Name");
  // Only an address loses its leading slash.
  EXPECT_EQ(name->getStringValue(row), "/slashed");
  EXPECT_EQ(ip->getStringValue(row), "192.168.1.12");
  EXPECT_EQ(device->getStringValue(row), "192.168.1.12:16665;3");
  // Absent is an empty cell, not the table's "N/A".
  EXPECT_EQ(absent->getStringValue(row), "");
  // The empty text alone could also come from an empty string; getValue() still tells that the
  // value is absent.
  EXPECT_FALSE(absent->getValue(row).isPresent());
  EXPECT_EQ(number->getStringValue(row), "-42");
}

TEST(VAXO_CLI_STYLES_SUITE, PopulatedTableInTheFixedLook) {
  const std::vector<Row> rows = {{"A1", "S-1", vaxo::util::IpAddress::v4(0x0A000005)},
                                 {"Bee", std::nullopt, vaxo::util::IpAddress::v4(0x0A000006)}};
  const std::string table = CliStyles::createPopulatedTable(columns(), rows)->get();
  const std::string bar = G("│");
  // Each column is its widest cell plus the padding of 2.
  auto line = [&](std::string_view left, std::string_view join, std::string_view right) {
    std::string text = G(left);
    for (const int width : {6, 8, 10}) {
      // Each dash is wrapped in its own colour sequences, so the glyphs can't be styled as one run
      // here.
      for (int i = 0; i < width; ++i) text += G("─");
      text += G(width == 10 ? right : join);
    }
    return text;
  };
  // The header's padding stands outside its styled text, and the table doesn't end in a line
  // break.
  const std::string want = line("┌", "┬", "┐") + "\n" +                                                  //
                           bar + H("Name") + "  " + bar + H("Serial") + "  " + bar + H("Ip") + "        " + bar + "\n" +  //
                           line("├", "┼", "┤") + "\n" +                                                  //
                           bar + "A1    " + bar + "S-1     " + bar + "10.0.0.5  " + bar + "\n" +            //
                           bar + "Bee   " + bar + "        " + bar + "10.0.0.6  " + bar + "\n" +            //
                           line("└", "┴", "┘");
  EXPECT_EQ(table, want);
}

TEST(VAXO_CLI_STYLES_SUITE, HeadersOnly) {
  const std::vector<std::string> headers = {"Field", "Value", "Comment"};
  auto table = CliStyles::createTable(headers);
  // The header counts as a row, so a table without data has one row.
  EXPECT_EQ(table->rowCount(), 1U);
  EXPECT_EQ(table->columnCount(), 3U);
  auto populated = CliStyles::createPopulatedTable(columns(), std::vector<Row>());
  EXPECT_EQ(populated->rowCount(), 1U);
  // Two calls, two tables.
  auto a = CliStyles::createTable();
  auto b = CliStyles::createTable();
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->getTableConfiguration(), CliStyles::tableConfiguration());
}

TEST(VAXO_CLI_STYLES_SUITE, NoColumnsIsRefused) {
  try {
    // There is a row but no column, so the refusal comes from the empty list of headers.
    CliStyles::createPopulatedTable(std::vector<std::shared_ptr<const TableColumn<Row>>>(), std::vector<Row>{{}});
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Headers cannot be null or empty");
  }
}

TEST(VAXO_CLI_STYLES_SUITE, EscapedTextShowsAsWritten) {
  struct Case {
    std::string_view text;
    std::string_view escaped;
  };
  // An opening bracket gets a backslash, even after an existing one: a\[b becomes a\\[b. Control
  // characters and invalid bytes each become U+FFFD, the bytes EF BF BD, while valid multi-byte
  // text stays. C2 9B encodes one control character, so it gives one replacement. Some literals
  // are split because a hex escape would otherwise take in the following letters or digits that
  // are hex digits, as in "\x9B" "2J".
  constexpr Case kCases[] = {
      {"plain", "plain"},
      {"[red]x[/]", "\\[red]x\\[/]"},
      {"a\\[b", "a\\\\[b"},
      {"gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5", "gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5"},
      {"\x1b[31mred", "\xEF\xBF\xBD\\[31mred"},
      {"tab\tline\nbell\a", "tab\xEF\xBF\xBDline\xEF\xBF\xBD" "bell\xEF\xBF\xBD"},
      {"del\x7f", "del\xEF\xBF\xBD"},
      {"csi\xC2\x9B" "2J", "csi\xEF\xBF\xBD" "2J"},
      {"bad\x9b" "2J\xFF", "bad\xEF\xBF\xBD" "2J\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(CliStyles::escape(c.text), c.escaped) << c.text;
}

// A module's name is data: neither markup nor escape sequences in it may
// restyle the table or the terminal.
TEST(VAXO_CLI_STYLES_SUITE, ModuleTextsCannotRestyleTheTable) {
  // The first cell tries markup; the second tries the sequences for clearing the screen and for
  // red text.
  const std::vector<Row> rows = {{"[red]Evil[/]", "\x1b[2J\x1b[31mS", vaxo::util::IpAddress()}};
  const std::string table = CliStyles::createPopulatedTable(columns(), rows)->get();
  // The brackets appear as typed and the added backslashes are gone. The text is 12 characters
  // wide and is followed by just the padding of 2, so the backslashes didn't widen the column
  // either.
  EXPECT_NE(table.find(G("│") + "[red]Evil[/]  " + G("│")), std::string::npos) << table;
  // The table's own styles use the codes 90, 2, 32, 1 and 0, so a 31 could only come from the
  // cell.
  EXPECT_EQ(table.find("\x1b[31m"), std::string::npos) << table;
  EXPECT_EQ(table.find("\x1b[2J"), std::string::npos) << table;
  // Just the escape characters are replaced; what followed them stays visible as ordinary text.
  EXPECT_NE(table.find("\xEF\xBF\xBD[2J\xEF\xBF\xBD[31mS"), std::string::npos) << table;
  if (!kColor) {
    // In plain mode not even the table's own styling may leave an escape character.
    EXPECT_EQ(table.find('\x1b'), std::string::npos) << table;
  }
}

TEST(VAXO_CLI_STYLES_SUITE, ColourSwitchAsForced) {
  // Asks the detector directly, so a setting that didn't take effect shows up here by itself and
  // not only as differences in long table strings.
  EXPECT_EQ(clique::internal::utils::AnsiDetector::ansiEnabled(), kColor);
}

}  // namespace
}  // namespace vaxo::gui::tools::config::util
