/*
 * Turns doubles into diagnostic text; lone values and list elements both pass through appendNumber
 * and so read alike.
 */
#include "core/io/xml/kinml/model_values.hpp"

#include "wirelet/schubfach.hpp"

namespace vaxo::core::io::xml::kinml::values {

void appendNumber(std::string& out, double value) { wirelet::Schubfach::appendText(out, value); }

std::string numberText(double value) {
  std::string out;
  appendNumber(out, value);
  return out;
}

std::string text(const std::vector<double>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Skipped for the first element, so an empty vector gives [].
    if (i > 0) out += ", ";
    appendNumber(out, values[i]);
  }
  out += ']';
  return out;
}

}  // namespace vaxo::core::io::xml::kinml::values
