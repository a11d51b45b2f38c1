#include "gui/tools/config/util/cli_styles.hpp"

#include "clique/internal/table_factory.hpp"
#include "clique/internal/utils/utf8_walk.hpp"
#include "clique/parser/markup_parser.hpp"
#include "clique/style/style_codes.hpp"

namespace vaxo::gui::tools::config::util {
namespace {

using clique::components::AbstractTable;
using clique::components::TableHeaderBuilder;
namespace configuration = clique::configuration;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Characters a terminal may act on instead of showing, and text that is not
// UTF-8 (a lone 0x9B byte is a control sequence introducer to some terminals).
bool mustReplace(char32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) ||
         (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint == 0xFFFD;
}

}  // namespace

std::string CliStyles::bold(std::string_view text) { return "[bold]" + std::string(text) + "[/]"; }

std::string CliStyles::withHeaderStyle(std::string_view text) { return "[green, bold]" + std::string(text) + "[/]"; }

std::vector<std::string> CliStyles::withHeaderStyle(std::span<const std::string> texts) {
  std::vector<std::string> styled;
  styled.reserve(texts.size());
  for (const std::string& text : texts) styled.push_back(withHeaderStyle(text));
  return styled;
}

namespace {

std::string replaced(std::string_view text, bool markup) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = clique::internal::utils::decodeUtf8(text, pos);
    if (markup && text[pos] == '[') {
      // The markup reads "\[" as a literal bracket, never as a tag.
      out += "\\[";
    } else if (mustReplace(decoded.codePoint)) {
      out += kReplacement;
    } else {
      out.append(text.substr(pos, decoded.length));
    }
    pos += decoded.length;
  }
  return out;
}

}  // namespace

std::string CliStyles::escape(std::string_view text) { return replaced(text, true); }

std::string CliStyles::printable(std::string_view text) { return replaced(text, false); }

configuration::TableConfiguration CliStyles::tableConfiguration() {
  const auto parserConfiguration =
      configuration::ParserConfiguration::builder().delimiter(",").enableStrictParsing(false).enableAutoReset(false).build();
  return configuration::TableConfiguration::builder()
      .padding(2)
      .alignment(configuration::CellAlign::LEFT)
      .parser(clique::parser::MarkupParser(parserConfiguration))
      .nullReplacement("N/A")
      .columnAlignment({})
      .borderColor({clique::style::ColorCode::BRIGHT_BLACK, clique::style::StyleCode::DIM})
      .build();
}

std::unique_ptr<AbstractTable> CliStyles::createTable() {
  return clique::internal::TableFactory::create(configuration::TableType::BOX_DRAW, tableConfiguration());
}

std::unique_ptr<AbstractTable> CliStyles::createTable(std::span<const std::string> headers) {
  auto table = createTable();
  const std::vector<std::string> styled = withHeaderStyle(headers);
  TableHeaderBuilder(*table).headers(std::span<const std::string>(styled));
  return table;
}

}  // namespace vaxo::gui::tools::config::util
