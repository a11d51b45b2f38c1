/*
 * Turns a stored kind and ordinal back into the enumeration constant they came from and asks the
 * style tables for its text. The returned views refer to those tables, not to the AnsiCode.
 */
#include "clique/spi/ansi_code.hpp"

namespace vaxo::clique::spi {

std::string_view AnsiCode::toString() const {
  switch (kind_) {
    case Kind::Color:
      // The cast is valid because the constructor that set this kind took its ordinal from a
      // ColorCode.
      return style::toString(static_cast<style::ColorCode>(ordinal_));
    case Kind::Background:
      return style::toString(static_cast<style::BackgroundCode>(ordinal_));
    case Kind::Style:
      break;
  }
  return style::toString(static_cast<style::StyleCode>(ordinal_));
}

std::string_view AnsiCode::name() const {
  switch (kind_) {
    case Kind::Color:
      return style::name(static_cast<style::ColorCode>(ordinal_));
    case Kind::Background:
      return style::name(static_cast<style::BackgroundCode>(ordinal_));
    case Kind::Style:
      break;
  }
  return style::name(static_cast<style::StyleCode>(ordinal_));
}

}  // namespace vaxo::clique::spi
