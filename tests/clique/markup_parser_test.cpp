/*
 * Runs markup text through MarkupParser and compares both of its results: parse, which turns tags
 * into escape sequences when colour is on, and getOriginalString, which gives the bare text. One
 * table serves both colour modes, with colorOn() choosing the column to expect. The remaining
 * tests look at token positions straight from the tokenizer, a parser with its own delimiter and
 * style names, and equality and text forms.
 */
#include "clique/parser/markup_parser.hpp"

#include <gtest/gtest.h>

#include "clique/internal/markup/tokenizer.hpp"
#include "color_mode.hpp"
#include "util/errors.hpp"

namespace vaxo::clique::parser {
namespace {

using clique::testing::colorOn;

struct MarkupCase {
  const char* input;
  const char* styled;    // parse with colour output on
  const char* unstyled;  // parse with colour output off
  const char* original;  // getOriginalString, either way
};

// A bracket counts as a tag once it holds a known name: [red,foo] applies red and drops foo, while
// [foo] stays as text. One backslash before a bracket is consumed and makes it literal; a second
// one is kept. Escape sequences already in the input survive parse even with colour off, but
// getOriginalString removes them, and it turns blank input into an empty string.
const MarkupCase kCases[] = {
    {"[green, bold]OK[/]", "\x1b[32m\x1b[1mOK\x1b[0m", "OK", "OK"},
    {"[ GREEN , Bold ]OK", "\x1b[32m\x1b[1mOK", "OK", "OK"},
    {"[green,]go", "\x1b[32mgo", "go", "go"},
    {"[,green]go", "\x1b[32mgo", "go", "go"},
    {"[green bold]x", "[green bold]x", "[green bold]x", "[green bold]x"},
    {"[foo]bar", "[foo]bar", "[foo]bar", "[foo]bar"},
    {"[red]a[foo]b", "\x1b[31ma[foo]b", "a[foo]b", "a[foo]b"},
    {"[red,foo]a", "\x1b[31ma", "a", "a"},
    {"[red,red]x", "\x1b[31m\x1b[31mx", "x", "x"},
    {"[]x", "[]x", "[]x", "[]x"},
    {"[ ]x", "[ ]x", "[ ]x", "[ ]x"},
    {"[,]x", "[,]x", "[,]x", "[,]x"},
    {"\\[red]x", "[red]x", "[red]x", "[red]x"},
    {"\\\\[red]x", "\\[red]x", "\\[red]x", "\\[red]x"},
    {"[red]\\[x]", "\x1b[31m[x]", "[x]", "[x]"},
    {"a\\[b", "a[b", "a[b", "a[b"},
    {"[[red]]x", "[[red]]x", "[[red]]x", "[[red]]x"},
    {"[oops [red]x", "[oops [red]x", "[oops [red]x", "[oops [red]x"},
    {"[a] [red]x", "[a] \x1b[31mx", "[a] x", "[a] x"},
    {"x]y[red]z", "x]y\x1b[31mz", "x]yz", "x]yz"},
    {"pre[red]x", "pre\x1b[31mx", "prex", "prex"},
    {"[red][bold]x", "\x1b[31m\x1b[1mx", "x", "x"},
    {"\x1b[31mred", "\x1b[31mred", "\x1b[31mred", "red"},
    {"[bold]\x1b[31mred", "\x1b[1m\x1b[31mred", "\x1b[31mred", "red"},
    {"   ", "   ", "   ", ""},
    {"", "", "", ""},
    {"[/]", "\x1b[0m", "", ""},
    {"[*bg_cyan]x", "\x1b[106mx", "x", "x"},
    {"[bg_*cyan]x", "[bg_*cyan]x", "[bg_*cyan]x", "[bg_*cyan]x"},
    {"[cyan]\u65E5\u672C[/] ok", "\x1b[36m\u65E5\u672C\x1b[0m ok", "\u65E5\u672C ok", "\u65E5\u672C ok"},
    {"[dbl_ul,rv,inv,strike,ul,italic,dim]x", "\x1b[21m\x1b[7m\x1b[8m\x1b[9m\x1b[4m\x1b[3m\x1b[2mx", "x", "x"},
};

TEST(MarkupParserTest, ParseAndOriginalString) {
  const MarkupParser& parser = MarkupParser::defaultParser();
  for (const MarkupCase& c : kCases) {
    EXPECT_EQ(parser.parse(c.input), colorOn() ? c.styled : c.unstyled) << c.input;
    EXPECT_EQ(parser.getOriginalString(c.input), c.original) << c.input;
  }
}

// Positions are offsets into the input, and end is the index of the closing bracket itself: [red]
// covers 2 to 6. The unknown [x] at 8 to 10 yields no token, so the second one is [/] at 11 to 13.
TEST(MarkupParserTest, TagPositions) {
  const auto result = internal::markup::Tokenizer::tokenize("ab[red]c[x][/]", ",", false, {});
  ASSERT_EQ(result.tokens.size(), 2U);
  EXPECT_EQ(result.tokens[0].start, 2U);
  EXPECT_EQ(result.tokens[0].end, 6U);
  EXPECT_EQ(result.tokens[0].styles, std::vector<spi::AnsiCode>{style::ColorCode::RED});
  EXPECT_EQ(result.tokens[1].start, 11U);
  EXPECT_EQ(result.tokens[1].end, 13U);
}

TEST(MarkupParserTest, OwnDelimiterAndLocalStyles) {
  const configuration::StyleContext context({{"warn", style::ColorCode::YELLOW}, {"red", style::ColorCode::BLUE}});
  const MarkupParser parser(configuration::ParserConfiguration::builder().delimiter(";").styleContext(context).build());
  EXPECT_EQ(parser.parse("[warn; bold]x"), colorOn() ? "\x1b[33m\x1b[1mx" : "x");
  // The local table is consulted first.
  EXPECT_EQ(parser.parse("[red]x"), colorOn() ? "\x1b[34mx" : "x");
  // With ; as the delimiter the comma no longer separates, so "red, bold" is read as one unknown
  // name and the bracket stays as text.
  EXPECT_EQ(parser.parse("[red, bold]x"), "[red, bold]x");
  EXPECT_EQ(parser.getOriginalString("[warn;bold]x"), "x");
  EXPECT_NE(parser, MarkupParser::defaultParser());
  // The setter itself throws; build() is not needed to detect the empty delimiter.
  EXPECT_THROW(configuration::ParserConfiguration::builder().delimiter(""), vaxo::util::IllegalArgumentError);
}

// Two parsers built separately from default settings must be equal and hash alike, so comparison
// goes by configuration and not by identity.
TEST(MarkupParserTest, ValueSemantics) {
  const MarkupParser a;
  const MarkupParser b(configuration::ParserConfiguration::builder().build());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  EXPECT_EQ(a.toString(),
            "MarkupParser[parserConfiguration=ParserConfiguration[delimiter=',', enableStrictParsing=false, "
            "enableAutoReset=false]]");
  const auto strict = configuration::ParserConfiguration::builder().enableStrictParsing(true).build();
  EXPECT_NE(strict, configuration::ParserConfiguration::defaults());
  EXPECT_EQ(strict.toString(), "ParserConfiguration[delimiter=',', enableStrictParsing=true, enableAutoReset=false]");
  // A style code prints as its raw escape sequence, so this text holds a real ESC character
  // whatever the colour mode.
  EXPECT_EQ(configuration::StyleContext({{"a", style::StyleCode::BOLD}}).toString(),
            "StyleContext[localStyles={a=\x1b[1m}]");
}

}  // namespace
}  // namespace vaxo::clique::parser
