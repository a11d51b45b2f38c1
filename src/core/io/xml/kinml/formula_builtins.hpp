#pragma once
// The arithmetic of the formula evaluator: its operators and built-in
// functions over dense real matrices, a number being a 1x1 matrix. Every
// operation checks shapes before it computes and refuses a result of more
// than kMaxMatrixElements elements before allocating it; failures are
// FormulaError without a position (the parser adds it).
//
// Built-ins: sin cos tan asin acos atan sinh cosh tanh sqrt exp log log10
// abs floor ceil round (element by element), atan2(y, x) and pow(a, b)
// (element by element, a scalar against any shape), min and max (of one
// vector or matrix by columns, or of two arguments element by element, NaN
// ignored), eye, zeros and ones (no argument, n, or m and n), inv, det,
// trace and transpose. Products and solves follow the order of the usual
// LAPACK routines (LU with partial pivoting) so results agree with other
// numeric tools to the last bit or so.

#include <Eigen/Dense>
#include <span>
#include <string_view>

namespace vaxo::core::io::xml::kinml::formula {

using Matrix = Eigen::MatrixXd;

// A matrix of rows x cols, refused past the element cap.
Matrix makeMatrix(Eigen::Index rows, Eigen::Index cols);
Matrix scalar(double value);

Matrix add(const Matrix& a, const Matrix& b);
Matrix subtract(const Matrix& a, const Matrix& b);
Matrix multiply(const Matrix& a, const Matrix& b);
Matrix divide(const Matrix& a, const Matrix& b);
Matrix power(const Matrix& base, const Matrix& exponent);
Matrix negate(const Matrix& a);
Matrix transpose(const Matrix& a);

// [a b ...] and [row; row; ...]; empty parts are skipped.
Matrix concatHorizontal(std::span<const Matrix> parts);
Matrix concatVertical(std::span<const Matrix> parts);

bool isBuiltin(std::string_view name);
// The built-in `name` (isBuiltin) applied to the arguments.
Matrix callBuiltin(std::string_view name, std::span<const Matrix> arguments);

}  // namespace vaxo::core::io::xml::kinml::formula
