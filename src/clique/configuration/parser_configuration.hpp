#pragma once
// How a markup parser reads tags: the delimiter between style names in one
// tag (matched literally), two flags that the system never sets, and a
// context of local named styles. Immutable; made with the builder. The
// system uses one configuration, defaults(): delimiter ",", both flags off,
// no local styles.
//
// The two flags take part in equality and the text form only: with either
// set the parser still skips unknown names silently and adds no reset.

#include <cstdint>
#include <string>

#include "clique/configuration/style_context.hpp"

namespace vaxo::clique::configuration {

class ParserConfiguration {
 public:
  class ParserConfigurationBuilder;

  static ParserConfigurationBuilder builder();
  static const ParserConfiguration& defaults();

  const std::string& delimiter() const { return delimiter_; }
  bool enableStrictParsing() const { return enableStrictParsing_; }
  bool enableAutoReset() const { return enableAutoReset_; }
  const StyleContext& styleContext() const { return styleContext_; }

  friend bool operator==(const ParserConfiguration&, const ParserConfiguration&) = default;
  std::int32_t hashCode() const;
  // "ParserConfiguration[delimiter=',', enableStrictParsing=false, enableAutoReset=false]"
  std::string toString() const;

 private:
  ParserConfiguration() = default;

  std::string delimiter_ = ",";
  bool enableStrictParsing_ = false;
  bool enableAutoReset_ = false;
  StyleContext styleContext_;
};

class ParserConfiguration::ParserConfigurationBuilder {
 public:
  // IllegalArgumentError "Delimiter cannot be empty" for "".
  ParserConfigurationBuilder& delimiter(std::string delimiter);
  ParserConfigurationBuilder& enableStrictParsing(bool enabled);
  ParserConfigurationBuilder& enableAutoReset(bool enabled);
  ParserConfigurationBuilder& styleContext(StyleContext context);
  ParserConfiguration build() const { return configuration_; }

 private:
  ParserConfiguration configuration_;
};

}  // namespace vaxo::clique::configuration
