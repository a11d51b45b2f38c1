#include "clique/internal/markup/tokenizer.hpp"

#include <unordered_map>

namespace vaxo::clique::internal::markup {
namespace {

using NameTable = std::unordered_map<std::string_view, spi::AnsiCode>;

template <class Code>
NameTable namesOf() {
  NameTable table;
  for (const Code code : style::values<Code>()) table.emplace(style::markupName(code), code);
  return table;
}

const NameTable& foregroundNames() {
  static const NameTable table = namesOf<style::ColorCode>();
  return table;
}
const NameTable& backgroundNames() {
  static const NameTable table = namesOf<style::BackgroundCode>();
  return table;
}
const NameTable& attributeNames() {
  static const NameTable table = namesOf<style::StyleCode>();
  return table;
}

std::string normalizedName(std::string_view piece) {
  std::size_t begin = 0;
  std::size_t end = piece.size();
  while (begin < end && static_cast<unsigned char>(piece[begin]) <= 0x20U) ++begin;
  while (end > begin && static_cast<unsigned char>(piece[end - 1]) <= 0x20U) --end;
  std::string name(piece.substr(begin, end - begin));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

}  // namespace

std::optional<spi::AnsiCode> PredefinedStyleContext::get(std::string_view name,
                                                         const configuration::StyleContext& context) {
  if (const auto local = context.get(name)) return local;
  for (const NameTable* table : {&foregroundNames(), &backgroundNames(), &attributeNames()}) {
    const auto it = table->find(name);
    if (it != table->end()) return it->second;
  }
  return std::nullopt;
}

std::vector<spi::AnsiCode> Tokenizer::getValidStyles(std::string_view candidate, std::string_view delimiter,
                                                     const configuration::StyleContext& context, bool /*strict*/) {
  std::vector<spi::AnsiCode> styles;
  if (candidate.size() < 3 || delimiter.empty()) return styles;
  const std::string_view inner = candidate.substr(1, candidate.size() - 2);
  std::size_t pos = 0;
  while (pos <= inner.size()) {
    const std::size_t next = inner.find(delimiter, pos);
    const std::string_view piece = inner.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    if (const auto code = PredefinedStyleContext::get(normalizedName(piece), context)) styles.push_back(*code);
    if (next == std::string_view::npos) break;
    pos = next + delimiter.size();
  }
  return styles;
}

ParseResult Tokenizer::tokenize(std::string_view text, std::string_view delimiter, bool strict,
                                const configuration::StyleContext& context) {
  ParseResult result;
  std::size_t tagStart = 0;
  std::size_t depth = 0;
  std::size_t closes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[') {
      const bool counted = i == 0 || (text[i - 1] != '\x1b' && text[i - 1] != '\\');
      if (counted) {
        tagStart = i;
        ++depth;
        closes = 0;
      }
    } else if (c == ']') {
      if (depth == 1 && closes == 0) {
        std::vector<spi::AnsiCode> styles =
            getValidStyles(text.substr(tagStart, i - tagStart + 1), delimiter, context, strict);
        if (!styles.empty()) result.tokens.push_back(ParseToken{tagStart, i, std::move(styles)});
      }
      if (depth > 0) --depth;
      ++closes;
    }
  }
  return result;
}

}  // namespace vaxo::clique::internal::markup
