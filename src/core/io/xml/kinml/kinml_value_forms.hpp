#pragma once
// The value forms of the robot formats' attributes, as the shared formula
// adapters give them: a number (a decimal, an infinity word, "NaN", or a
// formula; "nan" in other cases reads as no value), a rotation (nine numbers
// or a formula of Rx, Ry and Rz) and a three-number vector (no formulas).
// Shared constants, usable from any thread.

#include <vector>

#include "core/io/xml/util/attribute_adapter.hpp"

namespace vaxo::core::io::xml::kinml::forms {

const util::AttributeAdapter<double>& number();
const util::AttributeAdapter<std::vector<double>>& rotation();
const util::AttributeAdapter<std::vector<double>>& vector();

}  // namespace vaxo::core::io::xml::kinml::forms
