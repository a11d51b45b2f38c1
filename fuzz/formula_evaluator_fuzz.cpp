// Arbitrary bytes as a formula, evaluated as the rotation adapter does and
// read by the three formula adapters. The invariants: no crash, no sanitizer
// report, no exhausted stack or memory (length, depth and size are capped);
// the evaluator fails only with FormulaError and the adapters only with
// argument or number errors; a result holds at most kMaxMatrixElements
// elements; a rotation is nine values; a double written by its adapter reads
// back to the same bits.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/io/xml/kinml/formula_adapters.hpp"
#include "core/io/xml/kinml/formula_parser.hpp"
#include "core/io/xml/kinml/rotation_function.hpp"
#include "util/errors.hpp"

namespace {

using namespace vaxo::core::io::xml::kinml;

void require(bool condition) {
  if (!condition) std::abort();
}

template <typename F>
void refusedCleanly(F f) {
  try {
    f();
  } catch (const vaxo::util::IllegalArgumentError&) {
  } catch (...) {
    require(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const RotationFunction rx(RotationAxis::rx);
  static const RotationFunction ry(RotationAxis::ry);
  static const RotationFunction rz(RotationAxis::rz);
  try {
    FormulaEvaluator evaluator;
    evaluator.registerFunction("Rx", rx);
    evaluator.registerFunction("Ry", ry);
    evaluator.registerFunction("Rz", rz);
    evaluator.evaluate("R", text);
    const auto& m = evaluator.getMatrix("R");
    require(m.size() <= kMaxMatrixElements);
    require(evaluator.getRowMajor("R").size() == static_cast<std::size_t>(m.size()));
  } catch (const FormulaError&) {
  } catch (...) {
    require(false);
  }
  refusedCleanly([&] {
    auto value = FormulaAdapters::FLOATING_POINT.unmarshal(text);
    if (!value) return;
    auto written = FormulaAdapters::FLOATING_POINT.marshal(*value);
    require(written.has_value());
    auto back = FormulaAdapters::FLOATING_POINT.unmarshal(*written);
    require(back.has_value());
    require(std::isnan(*value) ? std::isnan(*back) : std::bit_cast<std::uint64_t>(*back) ==
                                                          std::bit_cast<std::uint64_t>(*value));
  });
  refusedCleanly([&] { require(FormulaAdapters::ROTATION_MATRIX.unmarshal(text)->size() == 9); });
  refusedCleanly([&] { require(FormulaAdapters::TRANSLATION_VECTOR.unmarshal(text)->size() == 3); });
  return 0;
}
