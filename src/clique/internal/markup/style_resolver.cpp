#include "clique/internal/markup/style_resolver.hpp"

#include "clique/internal/utils/string_utils.hpp"

namespace vaxo::clique::internal::markup {

std::string StyleResolver::resolve(const std::vector<ParseToken>& tokens, std::string_view text, bool /*autoReset*/) {
  if (tokens.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() + tokens.size() * 8);
  out += text.substr(0, tokens.front().start);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::size_t from = tokens[i].end + 1;
    const std::size_t to = i + 1 < tokens.size() ? tokens[i + 1].start : text.size();
    utils::StringUtils::style(text.substr(from, to - from), out, tokens[i].styles);
  }
  return out;
}

std::string MarkupPostProcessor::postProcess(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '[') continue;
    out += text[i];
  }
  return out;
}

}  // namespace vaxo::clique::internal::markup
