#include "clique/configuration/style_context.hpp"

#include "clique/internal/utils/hashing.hpp"

namespace vaxo::clique::configuration {

using internal::utils::hashText;

std::optional<spi::AnsiCode> StyleContext::get(std::string_view name) const {
  const auto it = localStyles_.find(name);
  if (it == localStyles_.end()) return std::nullopt;
  return it->second;
}

std::int32_t StyleContext::hashCode() const {
  // A map hashes as the sum of its entries (key hash XOR value hash).
  std::uint32_t sum = 0;
  for (const auto& [name, code] : localStyles_) {
    sum += static_cast<std::uint32_t>(hashText(name) ^ code.hashCode());
  }
  return static_cast<std::int32_t>(sum);
}

std::string StyleContext::toString() const {
  std::string text = "StyleContext[localStyles={";
  bool first = true;
  for (const auto& [name, code] : localStyles_) {
    if (!first) text += ", ";
    first = false;
    text += name;
    text += '=';
    text += code.toString();
  }
  text += "}]";
  return text;
}

}  // namespace vaxo::clique::configuration
