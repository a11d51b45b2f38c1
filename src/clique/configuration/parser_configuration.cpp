#include "clique/configuration/parser_configuration.hpp"

#include "clique/internal/utils/hashing.hpp"
#include "util/errors.hpp"

namespace vaxo::clique::configuration {

using internal::utils::boolText;
using internal::utils::combineHash;
using internal::utils::hashBool;
using internal::utils::hashText;

ParserConfiguration::ParserConfigurationBuilder ParserConfiguration::builder() { return {}; }

const ParserConfiguration& ParserConfiguration::defaults() {
  static const ParserConfiguration instance;
  return instance;
}

std::int32_t ParserConfiguration::hashCode() const {
  std::int32_t result = 1;
  result = combineHash(result, hashText(delimiter_));
  result = combineHash(result, hashBool(enableStrictParsing_));
  result = combineHash(result, hashBool(enableAutoReset_));
  return combineHash(result, styleContext_.hashCode());
}

std::string ParserConfiguration::toString() const {
  std::string text = "ParserConfiguration[delimiter='";
  text += delimiter_;
  text += "', enableStrictParsing=";
  text += boolText(enableStrictParsing_);
  text += ", enableAutoReset=";
  text += boolText(enableAutoReset_);
  text += ']';
  return text;
}

ParserConfiguration::ParserConfigurationBuilder& ParserConfiguration::ParserConfigurationBuilder::delimiter(
    std::string delimiter) {
  // An empty delimiter would split a tag between every character.
  if (delimiter.empty()) throw vaxo::util::IllegalArgumentError("Delimiter cannot be empty");
  configuration_.delimiter_ = std::move(delimiter);
  return *this;
}

ParserConfiguration::ParserConfigurationBuilder&
ParserConfiguration::ParserConfigurationBuilder::enableStrictParsing(bool enabled) {
  configuration_.enableStrictParsing_ = enabled;
  return *this;
}

ParserConfiguration::ParserConfigurationBuilder& ParserConfiguration::ParserConfigurationBuilder::enableAutoReset(
    bool enabled) {
  configuration_.enableAutoReset_ = enabled;
  return *this;
}

ParserConfiguration::ParserConfigurationBuilder& ParserConfiguration::ParserConfigurationBuilder::styleContext(
    StyleContext context) {
  configuration_.styleContext_ = std::move(context);
  return *this;
}

}  // namespace vaxo::clique::configuration
