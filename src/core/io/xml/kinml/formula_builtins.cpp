/*
 * Carries out the operators and built-in functions of formulas on matrices, a plain number being a
 * 1x1 matrix. callBuiltin looks a name up among the one-argument functions first and then goes
 * through the remaining names one by one. Operators with a scalar operand work element by element,
 * and the others check the shapes before they compute. Matrix division, inv, det and negative
 * matrix powers all rest on the same factorisation. Errors raised here leave as FormulaError
 * through fail, and nothing is kept between calls.
 */
#include "core/io/xml/kinml/formula_builtins.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/io/xml/kinml/formula_parser.hpp"

namespace vaxo::core::io::xml::kinml::formula {
namespace {

std::string shapeText(const Matrix& m) { return std::to_string(m.rows()) + "x" + std::to_string(m.cols()); }

bool isScalar(const Matrix& m) { return m.rows() == 1 && m.cols() == 1; }

[[noreturn]] void fail(const std::string& message) { throw FormulaError(message); }

[[noreturn]] void nonconformant(std::string_view op, const Matrix& a, const Matrix& b) {
  fail(std::string("operator ").append(op) + ": nonconformant arguments (" + shapeText(a) + " and " + shapeText(b) +
       ")");
}

void requireSquare(std::string_view name, const Matrix& m) {
  if (m.rows() != m.cols()) fail(std::string(name) + ": a square matrix is needed, not " + shapeText(m));
}

// Element by element, a scalar standing for a matrix of any shape.
template <typename Op>
Matrix elementwise(std::string_view name, const Matrix& a, const Matrix& b, Op op) {
  // The scalar cases come before the shape check, which would otherwise refuse 2 + a 3x3 matrix.
  // Two scalars skip both branches and pass the check as equal 1x1 shapes. One linear index serves
  // operand and result because they share shape and storage order.
  if (isScalar(a) && !isScalar(b)) {
    Matrix out = makeMatrix(b.rows(), b.cols());
    for (Eigen::Index i = 0; i < b.size(); ++i) out.data()[i] = op(a(0, 0), b.data()[i]);
    return out;
  }
  if (isScalar(b) && !isScalar(a)) {
    Matrix out = makeMatrix(a.rows(), a.cols());
    for (Eigen::Index i = 0; i < a.size(); ++i) out.data()[i] = op(a.data()[i], b(0, 0));
    return out;
  }
  if (a.rows() != b.rows() || a.cols() != b.cols()) nonconformant(name, a, b);
  Matrix out = makeMatrix(a.rows(), a.cols());
  for (Eigen::Index i = 0; i < a.size(); ++i) out.data()[i] = op(a.data()[i], b.data()[i]);
  return out;
}

double realPow(double base, double exponent) {
  // (-2)^3 is computed as -8, while (-8)^0.5 is refused here, since std::pow would return NaN. An
  // infinite or NaN exponent is left to std::pow.
  if (base < 0 && std::isfinite(exponent) && exponent != std::trunc(exponent)) {
    fail("a negative number to a fractional power has no real value");
  }
  return std::pow(base, exponent);
}

// The plain product in the summation order of a reference matrix product,
// so results do not depend on the vector width the library was built for.
Matrix product(const Matrix& a, const Matrix& b) {
  // Callers must have checked that a.cols() equals b.rows(); multiply does so, and integerPower
  // passes square matrices of one size.
  Matrix out = makeMatrix(a.rows(), b.cols());
  for (Eigen::Index i = 0; i < a.rows(); ++i) {
    for (Eigen::Index j = 0; j < b.cols(); ++j) {
      double sum = 0.0;
      for (Eigen::Index k = 0; k < a.cols(); ++k) sum += a(i, k) * b(k, j);
      out(i, j) = sum;
    }
  }
  return out;
}

// LU with partial pivoting in the order of LAPACK's getrf (the first
// largest pivot, the column scaled by the pivot's reciprocal, the trailing
// block updated column by column), so inv, det and / round as the usual
// numeric tools do. P*A = L*U, L unit lower and U upper packed in `lu`.
struct Factors {
  Matrix lu;
  std::vector<Eigen::Index> pivots;  // row k was swapped with row pivots[k]
  // Flips with each row swap, because a swap negates the determinant.
  double sign = 1.0;
  bool singular = false;
};

// Works on a copy of m. For [1 2; 3 4], column 0 picks the 3 and swaps the rows, so sign becomes
// -1; the multiplier is 1/3 and the last pivot 2 - 4/3 = 2/3. With mustBeRegular a singular matrix
// is an error; without it the caller gets the factors and the flag.
Factors factor(std::string_view name, const Matrix& m, bool mustBeRegular) {
  requireSquare(name, m);
  Factors f{m, std::vector<Eigen::Index>(static_cast<std::size_t>(m.rows())), 1.0, false};
  Matrix& a = f.lu;
  const Eigen::Index n = a.rows();
  for (Eigen::Index k = 0; k < n; ++k) {
    Eigen::Index p = k;
    for (Eigen::Index i = k + 1; i < n; ++i) {
      // The strict comparison keeps the first of equally large candidates, and with it the
      // rounding of later steps.
      if (std::fabs(a(i, k)) > std::fabs(a(p, k))) p = i;
    }
    f.pivots[static_cast<std::size_t>(k)] = p;
    if (a(p, k) != 0.0) {
      if (p != k) {
        a.row(k).swap(a.row(p));
        f.sign = -f.sign;
      }
      // The reciprocal of a pivot below the smallest normal double can overflow to infinity, so
      // such a pivot divides the column directly.
      if (std::fabs(a(k, k)) >= std::numeric_limits<double>::min()) {
        const double r = 1.0 / a(k, k);
        for (Eigen::Index i = k + 1; i < n; ++i) a(i, k) *= r;
      } else {
        for (Eigen::Index i = k + 1; i < n; ++i) a(i, k) /= a(k, k);
      }
    } else {
      // The largest candidate is zero, so the column is already zero from the diagonal down and
      // needs no scaling. The loop goes on, and the zero stays on the diagonal for determinant to
      // multiply in.
      f.singular = true;
    }
    for (Eigen::Index j = k + 1; j < n; ++j) {
      const double t = -a(k, j);
      if (t == 0.0) continue;
      for (Eigen::Index i = k + 1; i < n; ++i) a(i, j) += t * a(i, k);
    }
  }
  if (mustBeRegular && f.singular) fail(std::string(name) + ": the matrix is singular");
  return f;
}

// Solves A * X = B from A's factors as getrs does.
Matrix solve(const Factors& f, Matrix b) {
  const Eigen::Index n = f.lu.rows();
  // All row swaps are applied to b first, in the order they were made, because the multipliers in
  // lu belong to the swapped rows. With the factors of [1 2; 3 4], the right side [5; 11] becomes
  // [11; 5].
  for (Eigen::Index k = 0; k < n; ++k) {
    Eigen::Index p = f.pivots[static_cast<std::size_t>(k)];
    if (p != k) b.row(k).swap(b.row(p));
  }
  for (Eigen::Index j = 0; j < b.cols(); ++j) {
    // Forward substitution with L, whose diagonal of ones is not stored, hence no division. In the
    // example the second entry becomes 5 - 11/3 = 4/3.
    for (Eigen::Index k = 0; k < n; ++k) {
      const double t = b(k, j);
      if (t == 0.0) continue;
      for (Eigen::Index i = k + 1; i < n; ++i) b(i, j) -= t * f.lu(i, k);
    }
    // Back substitution with U from the last row up. It divides by the diagonal, so the factors
    // must come from factor with mustBeRegular set. The example ends with 4/3 / (2/3) = 2 and (11
    // - 2*4) / 3 = 1, the solution [1; 2].
    for (Eigen::Index k = n - 1; k >= 0; --k) {
      if (b(k, j) == 0.0) continue;
      b(k, j) /= f.lu(k, k);
      const double t = b(k, j);
      for (Eigen::Index i = 0; i < k; ++i) b(i, j) -= t * f.lu(i, k);
    }
  }
  return b;
}

// From the LU factors in the order of LAPACK's unblocked getri: U inverted
// column by column, then inv(A) solved from inv(A) * L = inv(U), then the
// row interchanges undone on the columns.
Matrix inverse(const Matrix& m) {
  if (m.size() == 0) return m;
  Factors f = factor("inv", m, true);
  Matrix a = f.lu;
  const Eigen::Index n = a.rows();
  // Inverts U in place, leaving the multipliers below the diagonal alone. Column j is multiplied
  // by the part to its left, which is already inverted, and then by -1/U(j,j). For U = [3 4; 0
  // 2/3] the corner becomes 4 * 1/3 * -1.5 = -2.
  for (Eigen::Index j = 0; j < n; ++j) {
    a(j, j) = 1.0 / a(j, j);
    const double ajj = -a(j, j);
    for (Eigen::Index k = 0; k < j; ++k) {
      const double t = a(k, j);
      if (t != 0.0) {
        for (Eigen::Index i = 0; i < k; ++i) a(i, j) += t * a(i, k);
        a(k, j) *= a(k, k);
      }
    }
    for (Eigen::Index i = 0; i < j; ++i) a(i, j) *= ajj;
  }
  std::vector<double> work(static_cast<std::size_t>(n));
  // Goes from the last column to the first, since column j needs the finished columns to its
  // right. The multipliers of column j are saved in work before zeros replace them, as the same
  // cells then receive the result.
  for (Eigen::Index j = n - 1; j >= 0; --j) {
    for (Eigen::Index i = j + 1; i < n; ++i) {
      work[static_cast<std::size_t>(i)] = a(i, j);
      a(i, j) = 0.0;
    }
    for (Eigen::Index k = j + 1; k < n; ++k) {
      const double t = -work[static_cast<std::size_t>(k)];
      if (t != 0.0) {
        for (Eigen::Index i = 0; i < n; ++i) a(i, j) += t * a(i, k);
      }
    }
  }
  // Row swaps of A turn into column swaps of its inverse, undone in reverse order. The last pivot
  // can only be its own row, so the loop starts at n - 2. For [1 2; 3 4] this turns [1 -2; -0.5
  // 1.5] into [-2 1; 1.5 -0.5].
  for (Eigen::Index j = n - 2; j >= 0; --j) {
    Eigen::Index p = f.pivots[static_cast<std::size_t>(j)];
    if (p != j) a.col(j).swap(a.col(p));
  }
  return a;
}

double determinant(const Matrix& m) {
  if (m.size() == 0) return 1.0;
  // A singular matrix is no error here: its zero pivot enters the product below.
  Factors f = factor("det", m, false);
  double det = f.sign;
  for (Eigen::Index i = 0; i < m.rows(); ++i) det *= f.lu(i, i);
  return det;
}

Matrix integerPower(const Matrix& base, double exponent) {
  requireSquare("^", base);
  // NaN fails the first comparison and infinity the second, so the conversion to long long below
  // stays in range.
  if (exponent != std::trunc(exponent) || std::fabs(exponent) > 2147483647.0) {
    fail("operator ^: a matrix power needs an integer exponent");
  }
  auto n = static_cast<long long>(std::fabs(exponent));
  Matrix factorMatrix = exponent < 0 ? inverse(base) : base;
  Matrix result = Matrix::Identity(base.rows(), base.cols());
  // Repeated squaring: for exponent 5, binary 101, the result takes in the base and its fourth
  // power. Exponent 0 leaves the identity. The test before squaring saves a last product that
  // would not be used.
  while (n > 0) {
    if ((n & 1) != 0) result = product(result, factorMatrix);
    n >>= 1;
    if (n > 0) factorMatrix = product(factorMatrix, factorMatrix);
  }
  return result;
}

Eigen::Index sizeArgument(std::string_view name, const Matrix& m) {
  if (!isScalar(m)) fail(std::string(name) + ": a size must be a number");
  double v = m(0, 0);
  if (std::isnan(v) || v != std::trunc(v)) fail(std::string(name) + ": a size must be an integer");
  // Negative sizes count as 0, so zeros(-2) is an empty matrix. The upper limit is tested on the
  // double, before a conversion that would be undefined for values out of range.
  if (v <= 0) return 0;
  if (v > static_cast<double>(kMaxMatrixElements)) fail(std::string(name) + ": the matrix would be too large");
  return static_cast<Eigen::Index>(v);
}

Matrix filled(std::string_view name, std::span<const Matrix> args, double value, bool identity) {
  Eigen::Index rows = 1;
  Eigen::Index cols = 1;
  if (args.size() == 1) {
    rows = cols = sizeArgument(name, args[0]);
  } else if (args.size() == 2) {
    rows = sizeArgument(name, args[0]);
    cols = sizeArgument(name, args[1]);
  } else if (!args.empty()) {
    fail(std::string(name) + ": takes at most two arguments");
  }
  Matrix out = makeMatrix(rows, cols);
  out.setConstant(value);
  if (identity) {
    out.setZero();
    // A matrix that is not square gets ones as far as its shorter side: eye(2, 3) has them at (0,
    // 0) and (1, 1).
    for (Eigen::Index i = 0; i < std::min(rows, cols); ++i) out(i, i) = 1.0;
  }
  return out;
}

// Of one argument: a vector's extreme, or each column's; of two: element by
// element. NaN counts only when nothing else is there.
Matrix extreme(std::string_view name, std::span<const Matrix> args, bool wantMax) {
  auto pick = [wantMax](double x, double y) { return wantMax ? std::fmax(x, y) : std::fmin(x, y); };
  if (args.size() == 2) return elementwise(name, args[0], args[1], pick);
  if (args.size() != 1) fail(std::string(name) + ": takes one or two arguments");
  const Matrix& m = args[0];
  if (m.size() == 0) return m;
  bool vector = m.rows() == 1 || m.cols() == 1;
  // A row or column vector is one group, otherwise each column is one. The index g * length + i
  // relies on columns lying one after another in storage. The max of [1 5; 7 2] is [7 5].
  Eigen::Index groups = vector ? 1 : m.cols();
  Eigen::Index length = vector ? m.size() : m.rows();
  Matrix out = makeMatrix(1, groups);
  for (Eigen::Index g = 0; g < groups; ++g) {
    double v = m.data()[g * length];
    for (Eigen::Index i = 1; i < length; ++i) v = pick(v, m.data()[g * length + i]);
    out(0, g) = v;
  }
  return out;
}

using UnaryFn = double (*)(double);

struct UnaryBuiltin {
  std::string_view name;
  UnaryFn fn;
  // Both bounds are themselves allowed: sqrt(0) is 0 and log(0) is negative infinity.
  double low;   // below this the result would be complex
  double high;  // above this the result would be complex
};

constexpr double kInf = std::numeric_limits<double>::infinity();

double roundHalfAway(double x) { return std::round(x); }

const std::array<UnaryBuiltin, 17> kUnary{{
    {"sin", [](double x) { return std::sin(x); }, -kInf, kInf},
    {"cos", [](double x) { return std::cos(x); }, -kInf, kInf},
    {"tan", [](double x) { return std::tan(x); }, -kInf, kInf},
    {"asin", [](double x) { return std::asin(x); }, -1.0, 1.0},
    {"acos", [](double x) { return std::acos(x); }, -1.0, 1.0},
    {"atan", [](double x) { return std::atan(x); }, -kInf, kInf},
    {"sinh", [](double x) { return std::sinh(x); }, -kInf, kInf},
    {"cosh", [](double x) { return std::cosh(x); }, -kInf, kInf},
    {"tanh", [](double x) { return std::tanh(x); }, -kInf, kInf},
    {"sqrt", [](double x) { return std::sqrt(x); }, 0.0, kInf},
    {"exp", [](double x) { return std::exp(x); }, -kInf, kInf},
    {"log", [](double x) { return std::log(x); }, 0.0, kInf},
    {"log10", [](double x) { return std::log10(x); }, 0.0, kInf},
    {"abs", [](double x) { return std::fabs(x); }, -kInf, kInf},
    {"floor", [](double x) { return std::floor(x); }, -kInf, kInf},
    {"ceil", [](double x) { return std::ceil(x); }, -kInf, kInf},
    {"round", roundHalfAway, -kInf, kInf},
}};

// The names callBuiltin handles by comparison. A name added here needs its own branch there, or it
// ends in the final return and is transposed.
constexpr std::array<std::string_view, 12> kOthers{"atan2", "pow", "min",   "max", "eye",  "zeros",
                                                   "ones",  "inv", "det",   "trace", "transpose", "numel"};

const UnaryBuiltin* findUnary(std::string_view name) {
  for (const auto& entry : kUnary) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

void requireCount(std::string_view name, std::span<const Matrix> args, std::size_t count) {
  if (args.size() != count) {
    fail(std::string(name) + ": takes " + std::to_string(count) + (count == 1 ? " argument" : " arguments"));
  }
}

}  // namespace

Matrix makeMatrix(Eigen::Index rows, Eigen::Index cols) {
  // Dividing the limit by rows avoids the product rows * cols, which could overflow. With 3 rows,
  // cols may be at most a third of kMaxMatrixElements, rounded down.
  if (rows < 0 || cols < 0 || (rows > 0 && cols > kMaxMatrixElements / rows)) {
    fail("a matrix of " + std::to_string(rows) + "x" + std::to_string(cols) + " is larger than " +
         std::to_string(kMaxMatrixElements) + " elements");
  }
  return Matrix(rows, cols);
}

Matrix scalar(double value) {
  Matrix m(1, 1);
  m(0, 0) = value;
  return m;
}

Matrix add(const Matrix& a, const Matrix& b) {
  return elementwise("+", a, b, [](double x, double y) { return x + y; });
}

Matrix subtract(const Matrix& a, const Matrix& b) {
  return elementwise("-", a, b, [](double x, double y) { return x - y; });
}

Matrix multiply(const Matrix& a, const Matrix& b) {
  // Scalars must be handled first, since 2 * a 3x3 matrix would fail the test of the inner
  // dimensions.
  if (isScalar(a) || isScalar(b)) return elementwise("*", a, b, [](double x, double y) { return x * y; });
  if (a.cols() != b.rows()) nonconformant("*", a, b);
  return product(a, b);
}

Matrix divide(const Matrix& a, const Matrix& b) {
  if (isScalar(b)) return elementwise("/", a, b, [](double x, double y) { return x / y; });
  if (b.rows() != b.cols() || a.cols() != b.cols()) nonconformant("/", a, b);
  // a / b solves x * b = a, that is b' * x' = a'.
  return solve(factor("/", b.transpose(), true), a.transpose()).transpose();
}

Matrix power(const Matrix& base, const Matrix& exponent) {
  // Two numbers take this path, so 2^0.5 works, whereas a larger base needs an integer exponent.
  if (isScalar(base) && isScalar(exponent)) return scalar(realPow(base(0, 0), exponent(0, 0)));
  if (!isScalar(exponent)) fail("operator ^: the exponent must be a number");
  return integerPower(base, exponent(0, 0));
}

Matrix negate(const Matrix& a) { return -a; }

Matrix transpose(const Matrix& a) { return a.transpose(); }

Matrix concatHorizontal(std::span<const Matrix> parts) {
  Eigen::Index rows = -1;
  Eigen::Index cols = 0;
  for (const auto& part : parts) {
    // Empty parts are skipped, so they neither fix the row count nor clash with it. If all are
    // empty, rows stays -1 and the result is 0x0.
    if (part.size() == 0) continue;
    if (rows >= 0 && part.rows() != rows) fail("horizontal dimensions mismatch in a matrix");
    rows = part.rows();
    cols += part.cols();
    // Stops adding before the sum could overflow; rows is at least 1 here, so makeMatrix refuses
    // the total.
    if (cols > kMaxMatrixElements) break;
  }
  if (rows < 0) return Matrix(0, 0);
  Matrix out = makeMatrix(rows, cols);
  Eigen::Index at = 0;
  for (const auto& part : parts) {
    if (part.size() == 0) continue;
    out.middleCols(at, part.cols()) = part;
    at += part.cols();
  }
  return out;
}

Matrix concatVertical(std::span<const Matrix> parts) {
  Eigen::Index cols = -1;
  Eigen::Index rows = 0;
  for (const auto& part : parts) {
    if (part.size() == 0) continue;
    if (cols >= 0 && part.cols() != cols) fail("vertical dimensions mismatch in a matrix");
    cols = part.cols();
    rows += part.rows();
    // As for columns above, a total past the limit is left for makeMatrix to refuse.
    if (rows > kMaxMatrixElements) break;
  }
  if (cols < 0) return Matrix(0, 0);
  Matrix out = makeMatrix(rows, cols);
  Eigen::Index at = 0;
  for (const auto& part : parts) {
    if (part.size() == 0) continue;
    out.middleRows(at, part.rows()) = part;
    at += part.rows();
  }
  return out;
}

bool isBuiltin(std::string_view name) {
  if (findUnary(name) != nullptr) return true;
  for (auto other : kOthers) {
    if (other == name) return true;
  }
  return false;
}

// The name must be one that isBuiltin accepts, because an unknown name is not reported as such.
Matrix callBuiltin(std::string_view name, std::span<const Matrix> args) {
  if (const UnaryBuiltin* unary = findUnary(name)) {
    requireCount(name, args, 1);
    Matrix out = args[0];
    for (Eigen::Index i = 0; i < out.size(); ++i) {
      double x = out.data()[i];
      // NaN fails neither comparison and goes on to the function. One element out of range refuses
      // the whole matrix.
      if (x < unary->low || x > unary->high) fail(std::string(name) + ": the result would not be a real number");
      out.data()[i] = unary->fn(x);
    }
    return out;
  }
  if (name == "atan2") {
    requireCount(name, args, 2);
    return elementwise(name, args[0], args[1], [](double y, double x) { return std::atan2(y, x); });
  }
  if (name == "pow") {
    requireCount(name, args, 2);
    // Element by element, unlike the operator ^: for [1 2; 3 4] and 2, pow gives [1 4; 9 16] and ^
    // gives [7 10; 15 22].
    return elementwise(name, args[0], args[1], realPow);
  }
  if (name == "min" || name == "max") return extreme(name, args, name == "max");
  if (name == "eye") return filled(name, args, 0.0, true);
  if (name == "zeros") return filled(name, args, 0.0, false);
  if (name == "ones") return filled(name, args, 1.0, false);
  // The names left all take one argument, so a single check guards args[0] for them.
  requireCount(name, args, 1);
  const Matrix& m = args[0];
  if (name == "inv") return inverse(m);
  if (name == "det") return scalar(determinant(m));
  if (name == "trace") {
    requireSquare(name, m);
    double sum = 0.0;
    for (Eigen::Index i = 0; i < m.rows(); ++i) sum += m(i, i);
    return scalar(sum);
  }
  if (name == "numel") return scalar(static_cast<double>(m.size()));
  // Reached by transpose, the one name without a comparison of its own.
  return m.transpose();
}

}  // namespace vaxo::core::io::xml::kinml::formula
