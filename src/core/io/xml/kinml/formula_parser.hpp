#pragma once
// The evaluator of the formulas that numeric and rotation attributes of the
// robot formats may hold: one expression over real numbers and dense
// matrices (Eigen::MatrixXd; a number is a 1x1 matrix), in the familiar
// matrix-language notation:
//
//   literals     2, 0.5, .5, 1e-3 (every literal is a double: 1/2 is 0.5)
//   constants    pi, e
//   operators    + - * / ^, unary + and -, parentheses, transpose '
//   matrices     [1 2 3; 4 5 6], [a, -b], [R [0; 0; 1]]
//   functions    the built-ins of formula_builtins.hpp, and the caller's own
//
// The text is read as one expression and never as statements: a ";" or a
// second expression outside brackets is an error. Input is bounded before
// any work is done: kMaxFormulaLength characters, kMaxFormulaDepth levels of
// nesting (parentheses, brackets, calls, signs) and kMaxMatrixElements
// elements in every matrix it makes, so hostile text fails fast instead of
// exhausting the stack or the memory. Results that only exist as complex
// numbers (sqrt(-1)) are errors, since the evaluator is real-valued.
//
// An evaluator keeps the variables it assigned and the functions its user
// registered; the registered functions must outlive it. Formulas never read
// variables, so one evaluation cannot change another's result. One thread
// at a time per evaluator; separate evaluators share nothing.
//
//   FormulaEvaluator evaluator;
//   evaluator.evaluate("value", "pi/4");
//   double angle = evaluator.getDouble("value");

#include <Eigen/Dense>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vaxo::core::io::xml::kinml {

inline constexpr std::size_t kMaxFormulaLength = 4096;
inline constexpr int kMaxFormulaDepth = 64;
inline constexpr Eigen::Index kMaxMatrixElements = 1024;

// A formula that does not parse or cannot be computed; the message names
// the column (counted from 1) where the fault lies when there is one.
class FormulaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A named function of one argument that the caller adds to an evaluator.
class FormulaFunction {
 public:
  virtual ~FormulaFunction() = default;
  // The result for one argument; throws FormulaError for an argument the
  // function does not take.
  virtual Eigen::MatrixXd call(const Eigen::MatrixXd& argument) const = 0;
};

class FormulaEvaluator {
 public:
  // Calls of `name` with one argument go to `function` from now on, before
  // the built-ins of the same name. Names are case-sensitive.
  void registerFunction(std::string name, const FormulaFunction& function);

  // Computes `expression` and stores the result as `variable`, replacing
  // what it held; on FormulaError the variable is left as it was.
  void evaluate(std::string_view variable, std::string_view expression);

  // A stored 1x1 result as a double; FormulaError for an unknown variable
  // or another shape.
  double getDouble(std::string_view variable) const;
  // A stored result; FormulaError for an unknown variable.
  const Eigen::MatrixXd& getMatrix(std::string_view variable) const;
  // A stored result's elements row by row.
  std::vector<double> getRowMajor(std::string_view variable) const;

 private:
  std::map<std::string, const FormulaFunction*, std::less<>> functions_;  // borrowed from the caller
  std::map<std::string, Eigen::MatrixXd, std::less<>> variables_;         // what evaluate() stored
};

}  // namespace vaxo::core::io::xml::kinml
