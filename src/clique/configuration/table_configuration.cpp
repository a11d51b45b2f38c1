#include "clique/configuration/table_configuration.hpp"

#include "clique/internal/utils/hashing.hpp"

namespace vaxo::clique::configuration {

using internal::utils::combineHash;
using internal::utils::hashText;

TableConfiguration::TableConfigurationBuilder TableConfiguration::builder() { return {}; }

std::int32_t TableConfiguration::hashCode() const {
  std::uint32_t mapHash = 0;
  for (const auto& [column, align] : columnAlignment_) {
    mapHash += static_cast<std::uint32_t>(column ^ static_cast<std::int32_t>(align));
  }
  std::int32_t result = 1;
  result = combineHash(result, padding_);
  result = combineHash(result, static_cast<std::int32_t>(alignment_));
  result = combineHash(result, parser_.hashCode());
  result = combineHash(result, hashText(nullReplacement_));
  result = combineHash(result, static_cast<std::int32_t>(mapHash));
  std::int32_t arrayHash = 1;
  for (const spi::AnsiCode code : borderColor_) arrayHash = combineHash(arrayHash, code.hashCode());
  return combineHash(result, arrayHash);
}

std::string TableConfiguration::toString() const {
  std::string text = "TableConfiguration[padding=" + std::to_string(padding_);
  text += ", alignment=";
  text += name(alignment_);
  text += ", parser=" + parser_.toString();
  text += ", nullReplacement='" + nullReplacement_ + "', columnAlignment={";
  bool first = true;
  for (const auto& [column, align] : columnAlignment_) {
    if (!first) text += ", ";
    first = false;
    text += std::to_string(column) + "=";
    text += name(align);
  }
  text += "}, borderColor=[";
  first = true;
  for (const spi::AnsiCode code : borderColor_) {
    if (!first) text += ", ";
    first = false;
    text += code.toString();
  }
  text += "]]";
  return text;
}

TableConfiguration::TableConfigurationBuilder& TableConfiguration::TableConfigurationBuilder::padding(
    std::int32_t padding) {
  configuration_.padding_ = padding;
  return *this;
}

TableConfiguration::TableConfigurationBuilder& TableConfiguration::TableConfigurationBuilder::alignment(
    CellAlign alignment) {
  configuration_.alignment_ = alignment;
  return *this;
}

TableConfiguration::TableConfigurationBuilder& TableConfiguration::TableConfigurationBuilder::parser(
    parser::MarkupParser parser) {
  configuration_.parser_ = std::move(parser);
  return *this;
}

TableConfiguration::TableConfigurationBuilder& TableConfiguration::TableConfigurationBuilder::nullReplacement(
    std::string replacement) {
  configuration_.nullReplacement_ = std::move(replacement);
  return *this;
}

TableConfiguration::TableConfigurationBuilder& TableConfiguration::TableConfigurationBuilder::columnAlignment(
    std::map<std::int32_t, CellAlign> columnAlignment) {
  configuration_.columnAlignment_ = std::move(columnAlignment);
  return *this;
}

TableConfiguration::TableConfigurationBuilder& TableConfiguration::TableConfigurationBuilder::borderColor(
    std::vector<spi::AnsiCode> codes) {
  configuration_.borderColor_ = std::move(codes);
  return *this;
}

}  // namespace vaxo::clique::configuration
