/*
 * Checks the console tables by comparing the text they draw with strings put together here from
 * glyphs, blanks and colour codes. Most tests build a configuration, give the table its headers
 * through TableHeaderBuilder, add rows and read the result with get(). The order matters: headers
 * fix the number of columns, a row before them fails, and each added row may widen the columns
 * drawn next. Expected drawings take their colour codes through G and ifColor, so the same
 * expectations serve with colour on and off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "clique/components/ascii_table.hpp"
#include "clique/components/box_draw_table.hpp"
#include "clique/components/compact_table.hpp"
#include "clique/components/markdown_table.hpp"
#include "clique/errors.hpp"
#include "clique/internal/table_factory.hpp"
#include "clique/internal/utils/table_utils.hpp"
#include "color_mode.hpp"
#include "util/errors.hpp"

namespace vaxo::clique::components {
namespace {

using clique::testing::colorOn;
using clique::testing::ifColor;
using configuration::CellAlign;
using configuration::TableConfiguration;
using configuration::TableType;
using internal::utils::TableUtils;

// What the commands draw with.
TableConfiguration systemConfiguration(CellAlign align = CellAlign::LEFT, std::int32_t padding = 2) {
  // Alignment and padding are the only things a caller can vary, so two calls with the same
  // arguments build equal configurations. The equality tests of the tables depend on that.
  return TableConfiguration::builder()
      .padding(padding)
      .alignment(align)
      .nullReplacement("N/A")
      .borderColor({style::ColorCode::BRIGHT_BLACK, style::StyleCode::DIM})
      .build();
}

// A border glyph as the system configuration colours it.
std::string G(std::string_view glyph) {
  // Each glyph brings its own colour codes and its own reset. A border run is therefore a
  // repetition of coloured glyphs, not one coloured run.
  return ifColor("\x1b[90m\x1b[2m") + std::string(glyph) + ifColor("\x1b[0m");
}

// Works on strings, not on a single char, because a box glyph takes three bytes in UTF-8 and may
// carry escape codes. A count of zero or less gives an empty string.
std::string repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Turns a failure into its message, so that a test can compare the exact wording. Only exceptions
// derived from std::exception are caught; anything else ends the test as a failure.
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  // Matches none of the expected messages, so an action that wrongly succeeds shows up in the
  // comparison.
  return "(no error)";
}

// CENTER puts the odd blank on the right: a count of 5 gives 2 blanks before ab and 3 after, a
// count of 1 gives none before and 1 after. The closing text comes after the blanks, as a border
// does after a cell.
TEST(TableUtilsTest, AlignPlacesTheBlanks) {
  struct AlignCase {
    CellAlign align;
    std::int32_t count;
    const char* expected;
  };
  const AlignCase cases[] = {
      {CellAlign::LEFT, 3, "ab   |"},  {CellAlign::RIGHT, 3, "   ab|"}, {CellAlign::CENTER, 5, "  ab   |"},
      {CellAlign::CENTER, 4, "  ab  |"}, {CellAlign::LEFT, 0, "ab|"},   {CellAlign::RIGHT, 0, "ab|"},
      {CellAlign::CENTER, 0, "ab|"},   {CellAlign::CENTER, 1, "ab |"},
  };
  for (const AlignCase& c : cases) {
    std::string buffer;
    EXPECT_EQ(TableUtils::align(c.align, buffer, c.count, "ab", "|"), c.expected) << c.count;
  }
  // Starts with content so that a write made before the count is refused would be noticed: the
  // buffer must still read "kept" after the failure.
  std::string buffer = "kept";
  EXPECT_EQ(errorOf([&] { TableUtils::align(CellAlign::LEFT, buffer, -1, "ab", "|"); }), "count is negative: -1");
  EXPECT_EQ(buffer, "kept");
}

TEST(TableConfigurationTest, CopiesOutAndValueSemantics) {
  const TableConfiguration config =
      TableConfiguration::builder().columnAlignment({{1, CellAlign::RIGHT}}).borderColor({style::StyleCode::DIM}).build();
  const TableConfiguration same =
      TableConfiguration::builder().columnAlignment({{1, CellAlign::RIGHT}}).borderColor({style::StyleCode::DIM}).build();
  // Taken before the copies below are changed, as the value that the hash must still have
  // afterwards.
  const std::int32_t hash = config.hashCode();
  // The test changes its own colour list and alignment map, both grown to two entries. The
  // configuration must stay at one entry each, or its hash would drift while a table is using it.
  auto colours = config.getBorderColor();
  colours.push_back(style::ColorCode::RED);
  auto alignments = config.getColumnAlignment();
  alignments[2] = CellAlign::CENTER;
  EXPECT_EQ(config.getBorderColor().size(), 1U);
  EXPECT_EQ(config.getColumnAlignment().size(), 1U);
  EXPECT_EQ(config, same);
  EXPECT_EQ(config.hashCode(), hash);
  EXPECT_EQ(same.hashCode(), hash);
  EXPECT_NE(config, systemConfiguration());
  // Alignment, parser and null replacement are not set here, so the text also fixes their
  // defaults: LEFT, a comma as delimiter, and N/A. The border colours are expected as raw escape
  // codes in both colour modes, hence no ifColor.
  EXPECT_EQ(TableConfiguration::builder()
                .padding(2)
                .columnAlignment({{1, CellAlign::RIGHT}})
                .borderColor({style::ColorCode::BRIGHT_BLACK, style::StyleCode::DIM})
                .build()
                .toString(),
            "TableConfiguration[padding=2, alignment=LEFT, parser=MarkupParser[parserConfiguration="
            "ParserConfiguration[delimiter=',', enableStrictParsing=false, enableAutoReset=false]], "
            "nullReplacement='N/A', columnAlignment={1=RIGHT}, borderColor=[\x1b[90m, \x1b[2m]]");
}

// Width is counted in terminal columns of the plain text. A null header becomes N/A with width 3,
// OK stays 2 wide however many escape codes its styled text holds, and the two East Asian
// characters take two columns each, which makes 4.
TEST(CellTest, CellsAreMadeFromMarkupAndMeasuredPlain) {
  BoxDrawTable table(systemConfiguration());
  TableHeaderBuilder(table).headers({std::nullopt, "[green, bold]OK[/]", "\u65E5\u672C"});
  // The headers are row 0, so data rows start at index 1.
  const internal::WidthAwareList& header = table.getRow(0);
  EXPECT_EQ(header.get(0).toString(), "Cell[styledText='N/A', text='N/A', width=3]");
  EXPECT_EQ(header.get(1).getText(), "OK");
  EXPECT_EQ(header.get(1).getWidth(), 2);
  EXPECT_EQ(header.get(1).getStyledText(), colorOn() ? "\x1b[32m\x1b[1mOK\x1b[0m" : "OK");
  EXPECT_EQ(header.get(2).getWidth(), 4);
  // Row and column share the cell.
  EXPECT_EQ(&table.getColumn(1).get(0), &header.get(1));
}

// The box-drawn example: headers Name and Id, one row abc and 7, padding 2.
TEST(BoxDrawTableTest, ExampleInEachAlignment) {
  // A column is as wide as its widest text plus the padding: Name gives 4 + 2 = 6 and Id gives 2 +
  // 2 = 4, the lengths of the border runs.
  const std::string top = G("┌") + repeat(G("─"), 6) + G("┬") + repeat(G("─"), 4) + G("┐");
  const std::string separator = G("├") + repeat(G("─"), 6) + G("┼") + repeat(G("─"), 4) + G("┤");
  const std::string bottom = G("└") + repeat(G("─"), 6) + G("┴") + repeat(G("─"), 4) + G("┘");
  const std::string v = G("│");
  struct AlignCase {
    CellAlign align;
    std::string header;
    std::string row;
  };
  // The blanks of a cell are the column width less the text width. For abc that is 6 - 3 = 3,
  // which CENTER splits into 1 before and 2 after; the 7 in its column of 4 also gets 3.
  const AlignCase cases[] = {
      {CellAlign::LEFT, v + "Name  " + v + "Id  " + v, v + "abc   " + v + "7   " + v},
      {CellAlign::RIGHT, v + "  Name" + v + "  Id" + v, v + "   abc" + v + "   7" + v},
      {CellAlign::CENTER, v + " Name " + v + " Id " + v, v + " abc  " + v + " 7  " + v},
  };
  for (const AlignCase& c : cases) {
    BoxDrawTable table(systemConfiguration(c.align));
    TableHeaderBuilder(table).headers({"Name", "Id"});
    table.row({"abc", "7"});
    EXPECT_EQ(table.get(), top + "\n" + c.header + "\n" + separator + "\n" + c.row + "\n" + bottom)
        << configuration::name(c.align);
  }
}

// Takes one table through a sequence: refused rows, headers, a first drawing, more rows, a second
// drawing. Later expectations count on the rows and widths left by earlier steps, so a new step
// can shift indices and widths further down.
TEST(BoxDrawTableTest, RowsHeadersAndRenderingCache) {
  BoxDrawTable table(systemConfiguration());
  // The same refusal is checked twice, once for its text and once for its type. Neither attempt
  // may leave a row behind, or x would turn up as row 1 below.
  EXPECT_EQ(errorOf([&] { table.row({"x"}); }), "Table has no headers");
  EXPECT_THROW(table.row({"x"}), NoSuchElementError);
  EXPECT_EQ(errorOf([&] { TableHeaderBuilder(table).headers(CellTexts{}); }), "Headers cannot be null or empty");
  const std::vector<std::string> names = {"A", "B", "C"};
  TableHeaderBuilder(table).headers(names);
  // Headers can be set once. The refused second set must leave the three columns as they are,
  // since the rows below are fitted to them.
  EXPECT_THROW(TableHeaderBuilder(table).headers({"D"}), vaxo::util::IllegalStateError);

  // Headers only: top, header row, the line under it, bottom; no final line break.
  const std::string headerOnly = table.get();
  EXPECT_EQ(std::count(headerOnly.begin(), headerOnly.end(), '\n'), 3);
  EXPECT_NE(headerOnly.back(), '\n');

  // Rows are fitted to the three columns: the missing cells of a short row are filled with the
  // null replacement, a fourth cell is dropped, and a null in the middle is replaced in the same
  // way.
  table.row({"a"}).row({"a", "b", "c", "d"}).row({"a", std::nullopt, "[red]7[/]"});
  const std::vector<std::string> texts = {"wide cell", "b", "c"};
  table.row(texts);
  // Reads the plain texts of a row, so the cell made from [red]7[/] is compared as 7.
  const auto cellsOf = [&](std::size_t r) {
    std::vector<std::string> out;
    for (std::size_t j = 0; j < table.getRow(r).size(); ++j) out.push_back(table.getRow(r).get(j).getText());
    return out;
  };
  EXPECT_EQ(cellsOf(1), (std::vector<std::string>{"a", "N/A", "N/A"}));
  EXPECT_EQ(cellsOf(2), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(cellsOf(3), (std::vector<std::string>{"a", "N/A", "7"}));
  // The wide cell widens its column; the header is padded to it.
  EXPECT_EQ(table.getColumn(0).getMaxWidth(), 9);
  // N/A is the widest text in this column, which makes its cells 3 + 2 = 5 wide and leaves 4
  // blanks after the styled 7.
  EXPECT_EQ(table.getColumn(2).getMaxWidth(), 3);

  const std::string v = G("│");
  const std::string rendered = table.get();
  // Column 0 is now 9 + 2 = 11 wide, so the header A is followed by 10 blanks.
  EXPECT_NE(rendered.find(v + "A" + std::string(10, ' ') + v), std::string::npos);
  // The styled 7 is padded by its plain width.
  EXPECT_NE(rendered.find(v + ifColor("\x1b[31m") + "7" + ifColor("\x1b[0m") + "    " + v), std::string::npos);
  EXPECT_EQ(table.get(), rendered);
  // A row added after drawing has to appear in the next get(), so text kept from an earlier call
  // must not be handed out again.
  table.row({"last"});
  const std::string again = table.get();
  EXPECT_NE(again, rendered);
  // rfind gives the last bottom-left corner. The new row must come before it, which rules out a
  // row appended after a finished border.
  EXPECT_LT(again.find("last"), again.rfind(G("└")));
}

TEST(BoxDrawTableTest, NegativePaddingFailsAndStoresNothing) {
  // -3 leaves the border run 1 long but the cell's pad below 0; -5 fails the border.
  const std::pair<std::int32_t, const char*> cases[] = {{-3, "count is negative: -3"}, {-5, "count is negative: -1"}};
  // Name is 4 wide. Padding -3 makes the column 1 wide and the cell's blanks 1 - 4 = -3; padding
  // -5 makes the column itself -1 wide, which is the count reported.
  for (const auto& [padding, message] : cases) {
    BoxDrawTable table(systemConfiguration(CellAlign::LEFT, padding));
    TableHeaderBuilder(table).headers({"Name"});
    EXPECT_EQ(errorOf([&] { table.get(); }), message);
    // Failing the same way again shows that no half-drawn text was kept by the first call and
    // returned as if it were complete.
    EXPECT_EQ(errorOf([&] { table.get(); }), message);
  }
}

TEST(BoxDrawTableTest, EqualityAndHash) {
  BoxDrawTable a(systemConfiguration());
  BoxDrawTable b(systemConfiguration());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  RoundedBoxDrawTable rounded(systemConfiguration());
  AsciiTable ascii(systemConfiguration());
  EXPECT_FALSE(a == rounded);
  EXPECT_FALSE(a == ascii);
  EXPECT_FALSE(BoxDrawTable(systemConfiguration(CellAlign::RIGHT)) == a);
  TableHeaderBuilder(a).headers({"x"});
  TableHeaderBuilder(b).headers({"x"});
  // Both tables now hold a header with the same text and are still unequal, while a remains equal
  // to itself. Equal text in the cells is thus not enough for two filled tables to be equal.
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == a);
  // The rounded table prints under the name BoxDrawTable, so the corner glyph is what identifies
  // it. rfind with position 0 returning 0 means that the text starts with the prefix.
  EXPECT_EQ(rounded.toString().rfind("BoxDrawTable[topLeft='" + G("╭") + "'", 0), 0U);
}

TEST(BoxDrawTableTest, RoundedCorners) {
  RoundedBoxDrawTable table(systemConfiguration(CellAlign::LEFT, 0));
  TableHeaderBuilder(table).headers({"x"});
  // Only the four outer corners are round; the line under the header keeps ├ and ┤. With padding 0
  // the column is exactly as wide as x.
  EXPECT_EQ(table.get(), G("╭") + G("─") + G("╮") + "\n" + G("│") + "x" + G("│") + "\n" + G("├") + G("─") + G("┤") +
                             "\n" + G("╰") + G("─") + G("╯"));
  ::testing::internal::CaptureStdout();
  // get() has no final line break for this style, so render() has to add one to leave the cursor
  // on a fresh line.
  table.render();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), table.get() + "\n");
}

// The styles' example: header widths 4 and 3, rows of widths 3, 1 and 3, 2,
// padding 1, left-aligned.
template <class Style>
std::string drawExample(std::int32_t padding = 1, std::map<std::int32_t, CellAlign> columns = {}) {
  // The general alignment is left at its default, so columns without an entry in the map are drawn
  // to the left.
  Style table(TableConfiguration::builder()
                  .padding(padding)
                  .columnAlignment(std::move(columns))
                  .borderColor({style::ColorCode::BRIGHT_BLACK, style::StyleCode::DIM})
                  .build());
  TableHeaderBuilder(table).headers({"Name", "Qty"});
  table.row({"abc", "7"}).row({"xyz", "42"});
  return table.get();
}

// This style draws a rule after each row, not just under the header, and its text ends with a line
// break, unlike the box-drawn tables. The runs are 4 + 1 = 5 and 3 + 1 = 4 long.
TEST(TableStylesTest, AsciiExample) {
  const std::string rule = G("+") + repeat(G("-"), 5) + G("+") + repeat(G("-"), 4) + G("+") + "\n";
  const std::string v = G("|");
  EXPECT_EQ(drawExample<AsciiTable>(), rule + v + "Name " + v + "Qty " + v + "\n" + rule + v + "abc  " + v + "7   " +
                                           v + "\n" + rule + v + "xyz  " + v + "42  " + v + "\n" + rule);
}

// Columns are exactly as wide as their widest text, 4 and 3, whatever the padding. The separator
// is a blank coloured like a border glyph, and the last column is still filled up, as in 42 with
// one blank after it.
TEST(TableStylesTest, CompactExampleIgnoresPadding) {
  const std::string v = G(" ");
  const std::string expected = "Name" + v + "Qty\n" + repeat(G("-"), 4) + v + repeat(G("-"), 3) + "\n" + "abc " + v +
                               "7  \n" + "xyz " + v + "42 \n";
  EXPECT_EQ(drawExample<CompactTable>(), expected);
  EXPECT_EQ(drawExample<CompactTable>(4), expected);
}

// Border glyphs stay uncoloured here although the configuration has border colours. Column keys
// count from 0, so key 1 is Qty; its alignment moves the blanks in the cells and leaves the dashes
// unchanged.
TEST(TableStylesTest, MarkdownExampleRightAlignedSecondColumn) {
  EXPECT_EQ(drawExample<MarkdownTable>(), "|Name |Qty |\n|-----|----|\n|abc  |7   |\n|xyz  |42  |\n");
  EXPECT_EQ(drawExample<MarkdownTable>(1, {{1, CellAlign::RIGHT}}),
            "|Name | Qty|\n|-----|----|\n|abc  |   7|\n|xyz  |  42|\n");
  EXPECT_EQ(drawExample<MarkdownTable>(0), "|Name|Qty|\n|----|---|\n|abc |7  |\n|xyz |42 |\n");
}

// A table without headers still draws: the ASCII rule shrinks to its single corner and the other
// two styles give empty text. Only adding a row needs headers.
TEST(TableStylesTest, EmptyAndHeaderOnlyTables) {
  const TableConfiguration config = systemConfiguration(CellAlign::LEFT, 1);
  EXPECT_EQ(AsciiTable(config).get(), G("+") + "\n");
  EXPECT_EQ(CompactTable(config).get(), "");
  EXPECT_EQ(MarkdownTable(config).get(), "");

  AsciiTable ascii(config);
  TableHeaderBuilder(ascii).headers({"ab"});
  const std::string rule = G("+") + repeat(G("-"), 3) + G("+") + "\n";
  EXPECT_EQ(ascii.get(), rule + G("|") + "ab " + G("|") + "\n" + rule);
  CompactTable compact(config);
  TableHeaderBuilder(compact).headers({"ab"});
  EXPECT_EQ(compact.get(), "ab\n" + repeat(G("-"), 2) + "\n");
  MarkdownTable markdown(config);
  TableHeaderBuilder(markdown).headers({"ab"});
  EXPECT_EQ(markdown.get(), "|ab |\n|---|\n");
}

// An empty header text is allowed, unlike an empty list of headers. The middle column is 0 wide,
// so its two separators stand side by side on each line and B stays above y.
TEST(TableStylesTest, CompactZeroWidthColumnKeepsItsSeparators) {
  CompactTable table(systemConfiguration());
  TableHeaderBuilder(table).headers({"A", "", "B"});
  table.row({"x", "", "y"});
  const std::string v = G(" ");
  EXPECT_EQ(table.get(), "A" + v + v + "B\n" + G("-") + v + v + G("-") + "\nx" + v + v + "y\n");
}

TEST(TableStylesTest, LineStylesCompareHashAndPrintWithTheirGlyphs) {
  const TableConfiguration config = systemConfiguration();
  CompactTable compact(config);
  CompactTable compactToo(config);
  MarkdownTable markdown(config);
  MarkdownTable markdownToo(config);
  EXPECT_TRUE(compact == compactToo);
  EXPECT_EQ(compact.hashCode(), compactToo.hashCode());
  EXPECT_TRUE(markdown == markdownToo);
  EXPECT_EQ(markdown.hashCode(), markdownToo.hashCode());
  EXPECT_FALSE(compact == markdown);
  EXPECT_FALSE(markdown == compact);
  // Both tables are empty and share one configuration, so the difference has to come from the
  // style itself.
  EXPECT_NE(compact.hashCode(), markdown.hashCode());
  EXPECT_FALSE(CompactTable(systemConfiguration(CellAlign::RIGHT)) == compact);
  // The compact glyphs print with their border colour, the Markdown glyphs plain, just as the two
  // styles draw them.
  EXPECT_EQ(compact.toString(), "CompactTable[hLine='" + G("-") + "', vLine='" + G(" ") +
                                    "', columns=[], rows=[], tableConfiguration=" + config.toString() + "]");
  EXPECT_EQ(markdown.toString(),
            "MarkdownTable[hLine='-', vLine='|', columns=[], rows=[], tableConfiguration=" + config.toString() + "]");
  TableHeaderBuilder(markdown).headers({"h"});
  EXPECT_EQ(markdown.toString().rfind("MarkdownTable[hLine='-', vLine='|', columns=[WidthAwareList", 0), 0U);
}

TEST(TableStylesTest, MarkupReachesEveryStyleAndRowsRenderAgain) {
  MarkdownTable table(systemConfiguration(CellAlign::LEFT, 0));
  TableHeaderBuilder(table).headers({"[red]word[/]"});
  // The dashes follow the plain width of word, 4, and not the length of its styled text.
  EXPECT_EQ(table.get(), "|" + ifColor("\x1b[31m") + "word" + ifColor("\x1b[0m") + "|\n|----|\n");
  AsciiTable ascii(systemConfiguration(CellAlign::LEFT, 0));
  TableHeaderBuilder(ascii).headers({"h"});
  const std::string first = ascii.get();
  EXPECT_EQ(ascii.get(), first);
  ascii.row({"r"});
  const std::string rule = G("+") + G("-") + G("+") + "\n";
  // The old drawing is the beginning of the new one only because r is no wider than h. A wider
  // cell would also change the rules and the header line.
  EXPECT_EQ(ascii.get(), first + G("|") + "r" + G("|") + "\n" + rule);
}

// Both box styles print as BoxDrawTable, so their prefixes run on to the first corner glyph;
// without it, swapping the two types would go unnoticed.
TEST(TableFactoryTest, EachTypeMakesItsStyle) {
  const std::pair<TableType, std::string> cases[] = {
      {TableType::ASCII, "AsciiTable["},
      {TableType::COMPACT, "CompactTable["},
      {TableType::BOX_DRAW, "BoxDrawTable[topLeft='" + G("┌")},
      {TableType::ROUNDED_BOX_DRAW, "BoxDrawTable[topLeft='" + G("╭")},
      {TableType::MARKDOWN, "MarkdownTable["},
  };
  for (const auto& [type, prefix] : cases) {
    const auto table = internal::TableFactory::create(type, systemConfiguration());
    EXPECT_EQ(table->toString().rfind(prefix, 0), 0U) << configuration::name(type);
  }
}

}  // namespace
}  // namespace vaxo::clique::components
