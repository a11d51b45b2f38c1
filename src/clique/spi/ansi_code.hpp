#pragma once
// Any one style code: a ColorCode, a BackgroundCode or a StyleCode, and
// nothing else (the set is closed). What the library asks of a code is its
// text form, the complete escape sequence. A small value: copy it freely;
// equality is "the same constant of the same enumeration", so
// ColorCode::BLACK and BackgroundCode::BLACK are different codes.
//
//   std::vector<AnsiCode> border = {ColorCode::BRIGHT_BLACK, StyleCode::DIM};

#include <cstdint>
#include <functional>
#include <string_view>

#include "clique/style/style_codes.hpp"

namespace vaxo::clique::spi {

class AnsiCode {
 public:
  enum class Kind : std::uint8_t { Color, Background, Style };

  constexpr AnsiCode(style::ColorCode code) : kind_(Kind::Color), ordinal_(static_cast<std::uint8_t>(code)) {}
  constexpr AnsiCode(style::BackgroundCode code)
      : kind_(Kind::Background), ordinal_(static_cast<std::uint8_t>(code)) {}
  constexpr AnsiCode(style::StyleCode code) : kind_(Kind::Style), ordinal_(static_cast<std::uint8_t>(code)) {}

  constexpr Kind kind() const { return kind_; }
  constexpr int ordinal() const { return ordinal_; }

  // The escape sequence, e.g. ESC "[107m" for BackgroundCode::BRIGHT_WHITE.
  std::string_view toString() const;
  // The enumeration name of the constant ("BLACK" for either black).
  std::string_view name() const;
  std::int32_t hashCode() const { return static_cast<std::int32_t>(kind_) * 32 + ordinal_; }

  friend constexpr bool operator==(AnsiCode, AnsiCode) = default;

 private:
  Kind kind_;
  std::uint8_t ordinal_;
};

}  // namespace vaxo::clique::spi

template <>
struct std::hash<vaxo::clique::spi::AnsiCode> {
  std::size_t operator()(vaxo::clique::spi::AnsiCode code) const noexcept {
    return static_cast<std::size_t>(code.hashCode());
  }
};
