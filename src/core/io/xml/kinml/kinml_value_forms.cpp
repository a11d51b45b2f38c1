/*
 * Hands out references to the shared FormulaAdapters constants, so the schemas can pick a value
 * form without naming the adapter behind it.
 */
#include "core/io/xml/kinml/kinml_value_forms.hpp"

#include "core/io/xml/kinml/formula_adapters.hpp"

namespace vaxo::core::io::xml::kinml::forms {

const util::AttributeAdapter<double>& number() { return FormulaAdapters::FLOATING_POINT; }
const util::AttributeAdapter<std::vector<double>>& rotation() { return FormulaAdapters::ROTATION_MATRIX; }
const util::AttributeAdapter<std::vector<double>>& vector() { return FormulaAdapters::TRANSLATION_VECTOR; }

}  // namespace vaxo::core::io::xml::kinml::forms
