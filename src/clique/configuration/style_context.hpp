#pragma once
// A table of local named styles that a parser consults before the built-in
// markup names. Immutable once made; shared freely between parsers and
// threads.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "clique/spi/ansi_code.hpp"

namespace vaxo::clique::configuration {

class StyleContext {
 public:
  StyleContext() = default;
  explicit StyleContext(std::map<std::string, spi::AnsiCode, std::less<>> localStyles)
      : localStyles_(std::move(localStyles)) {}

  // The code stored under exactly this name.
  std::optional<spi::AnsiCode> get(std::string_view name) const;
  bool empty() const { return localStyles_.empty(); }
  // A copy of the table.
  std::map<std::string, spi::AnsiCode, std::less<>> localStyles() const { return localStyles_; }

  friend bool operator==(const StyleContext&, const StyleContext&) = default;
  std::int32_t hashCode() const;
  // "StyleContext[localStyles={name=<sequence>, ...}]", names in ascending order.
  std::string toString() const;

 private:
  std::map<std::string, spi::AnsiCode, std::less<>> localStyles_;
};

}  // namespace vaxo::clique::configuration
