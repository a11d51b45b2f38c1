// Recursive descent over the text, computing as it goes: there is nothing
// to run twice, so no tree is built. Precedence, highest first: transpose
// and ^ (left to right; the exponent may carry signs, so 2^-1 is 0.5),
// unary + and -, then * and /, then + and -.
//
// Inside brackets blanks separate elements, as in the matrix languages:
// [1 -2] holds two numbers and [1 - 2] one, a sign with a blank before it
// and none after it starting a new element; f (1) there is f and (1). A
// line break inside brackets ends a row. Outside brackets a line break is a
// blank like any other.
//
// Invariants: the cursor never passes the end of the text; the depth counter
// is raised before every recursion and checked against kMaxFormulaDepth, so
// the stack is bounded whatever the input.

#include "core/io/xml/kinml/formula_parser.hpp"

#include <charconv>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/io/xml/kinml/formula_builtins.hpp"

namespace vaxo::core::io::xml::kinml {
namespace {

using formula::Matrix;

// Newline is a token of its own instead of a blank because its meaning depends on the innermost
// open bracket, which only the parser knows. End closes every token list, so the parser can look
// at the current token without a bounds check.
enum class Kind { Number, Name, Plus, Minus, Star, Slash, Caret, Quote, LParen, RParen, LBracket, RBracket, Comma,
                  Semicolon, Newline, End };

// The range begin to end is half-open and indexes the original text, which is how names are cut
// out and error columns computed. The number field has meaning for Kind::Number only.
struct Token {
  Kind kind = Kind::End;
  std::size_t begin = 0;  // offset in the text
  std::size_t end = 0;
  bool spaceBefore = false;  // a blank (or a line break outside brackets) right before it
  double number = 0.0;
};

// A line feed is left out on purpose: it must reach the parser as a Newline token, since inside
// brackets it ends a row.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c); }

// Columns count bytes from 1 over the whole text, and a line break does not restart them: offset 0
// is reported as column 1.
[[noreturn]] void failAt(std::size_t offset, const std::string& message) {
  throw FormulaError("Formula error at column " + std::to_string(offset + 1) + ": " + message);
}

// Splits the whole text before any parsing, so a bad character anywhere is reported ahead of a
// syntax error in front of it. Blanks leave no token; they survive only as spaceBefore on the
// token that follows.
std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  bool space = false;
  while (i < text.size()) {
    char c = text[i];
    if (isBlank(c)) {
      space = true;
      ++i;
      continue;
    }
    Token token;
    token.begin = i;
    token.spaceBefore = space;
    space = false;
    if (isDigit(c) || (c == '.' && i + 1 < text.size() && isDigit(text[i + 1]))) {
      std::size_t j = i;
      while (j < text.size() && isDigit(text[j])) ++j;
      if (j < text.size() && text[j] == '.') {
        ++j;
        while (j < text.size() && isDigit(text[j])) ++j;
      }
      // The exponent is taken only if a digit follows the e and its optional sign. In 1e-3 all
      // four characters are consumed; in 1e+ the scan stays at the e, which the next check then
      // rejects as malformed.
      if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < text.size() && isDigit(text[k])) {
          while (k < text.size() && isDigit(text[k])) ++k;
          j = k;
        }
      }
      // A number must not run into a name or a second point, so 2pi and 1.2.3 are errors here
      // rather than two adjacent tokens, which a matrix could otherwise take for something else.
      if (j < text.size() && (isNameChar(text[j]) || text[j] == '.')) failAt(j, "malformed number");
      const char* first = text.data() + i;
      auto [ptr, ec] = std::from_chars(first, text.data() + j, token.number);
      // The shape is already checked, so what is left is a value a double cannot hold, such as
      // 1e999.
      if (ec != std::errc() || ptr != text.data() + j) failAt(i, "number out of range");
      token.kind = Kind::Number;
      i = j;
    } else if (isNameStart(c)) {
      std::size_t j = i;
      while (j < text.size() && isNameChar(text[j])) ++j;
      token.kind = Kind::Name;
      i = j;
    } else {
      switch (c) {
        case '+': token.kind = Kind::Plus; break;
        case '-': token.kind = Kind::Minus; break;
        case '*': token.kind = Kind::Star; break;
        case '/': token.kind = Kind::Slash; break;
        case '^': token.kind = Kind::Caret; break;
        case '\'': token.kind = Kind::Quote; break;
        case '(': token.kind = Kind::LParen; break;
        case ')': token.kind = Kind::RParen; break;
        case '[': token.kind = Kind::LBracket; break;
        case ']': token.kind = Kind::RBracket; break;
        case ',': token.kind = Kind::Comma; break;
        case ';': token.kind = Kind::Semicolon; break;
        case '\n': token.kind = Kind::Newline; break;
        default: failAt(i, "unexpected character");
      }
      ++i;
    }
    token.end = i;
    tokens.push_back(token);
  }
  // The closing token sits one past the last character, so an error at the end of a 3-character
  // formula names column 4.
  Token end;
  end.begin = end.end = text.size();
  end.spaceBefore = space;
  tokens.push_back(end);
  return tokens;
}

class Parser {
 public:
  Parser(std::string_view text, const std::map<std::string, const FormulaFunction*, std::less<>>& functions)
      : text_(text), tokens_(tokenize(text)), functions_(functions) {}

  // One expression must use up all the text: 1 2 or 1; stops here with the second token's column.
  Matrix parseWhole() {
    Matrix value = parseExpression();
    skipNewlines();
    if (peek().kind != Kind::End) failAt(peek().begin, "unexpected text after the expression");
    return value;
  }

 private:
  // Brackets make blanks and line breaks significant; parentheses and
  // argument lists inside them make them ordinary again.
  struct Scope {
    Parser& parser;
    Scope(Parser& p, bool matrix) : parser(p) {
      // The counter rises before the check, so 64 nested parentheses pass and the 65th fails.
      // Signs open a scope too, which bounds a long run of minus signs in the same way.
      if (++parser.depth_ > kMaxFormulaDepth) failAt(parser.peek().begin, "the formula is nested too deeply");
      parser.matrix_.push_back(matrix);
    }
    ~Scope() {
      parser.matrix_.pop_back();
      --parser.depth_;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

  bool inMatrix() const { return !matrix_.empty() && matrix_.back(); }

  // Drops line breaks where they are mere blanks and marks the next token as spaced, as a blank
  // would have done. The index stays in range because a Newline is never the last token. In a
  // matrix it does nothing, so the row loop sees the break.
  void skipNewlines() {
    if (inMatrix()) return;
    while (tokens_[pos_].kind == Kind::Newline) {
      ++pos_;
      tokens_[pos_].spaceBefore = true;
    }
  }

  const Token& peek() {
    skipNewlines();
    return tokens_[pos_];
  }

  // End is never stepped over, so repeated calls at the end keep returning it. The returned
  // reference stays valid after the advance because the token list does not change size once
  // built.
  const Token& take() {
    const Token& token = peek();
    if (token.kind != Kind::End) ++pos_;
    return token;
  }

  void expect(Kind kind, const char* what) {
    if (peek().kind != kind) failAt(peek().begin, std::string("expected ") + what);
    take();
  }

  // A sign that starts a new element of a matrix row rather than a difference.
  bool startsElement(std::size_t at) const {
    const Token& t = tokens_[at];
    // In [1 -2] the minus has a blank before it and none after, so it starts an element; in [1 -
    // 2] and [1-2] one of the conditions fails and it subtracts. Reading the token at + 1 is valid
    // because the caller has seen a sign at this position, and End comes after it.
    return inMatrix() && t.spaceBefore && !tokens_[at + 1].spaceBefore && tokens_[at + 1].kind != Kind::End;
  }

  // Runs one computation and gives its FormulaError the column of the token that asked for it. The
  // operands must be parsed before the call: a parse error raised inside op would get a second
  // position prefix.
  template <typename Op>
  Matrix apply(const Token& where, Op op) {
    try {
      return op();
    } catch (const FormulaError& e) {
      failAt(where.begin, e.what());
    }
  }

  // Folds from the left, so 5-2-1 is (5-2)-1 = 2. A sign that starts a new matrix element ends the
  // expression without being consumed, and parseMatrix then reads it as the next element.
  Matrix parseExpression() {
    Matrix left = parseTerm();
    while (true) {
      Kind kind = peek().kind;
      if ((kind != Kind::Plus && kind != Kind::Minus) || startsElement(pos_)) return left;
      const Token& op = take();
      Matrix right = parseTerm();
      left = apply(op, [&] { return kind == Kind::Plus ? formula::add(left, right) : formula::subtract(left, right); });
    }
  }

  Matrix parseTerm() {
    Matrix left = parseUnary();
    while (peek().kind == Kind::Star || peek().kind == Kind::Slash) {
      const Token& op = take();
      Matrix right = parseUnary();
      left = apply(op, [&] {
        return op.kind == Kind::Star ? formula::multiply(left, right) : formula::divide(left, right);
      });
    }
    return left;
  }

  // Binds looser than ^, since the operand is parsed with its postfix operators first: -2^2
  // negates 4 and gives -4.
  Matrix parseUnary() {
    Kind kind = peek().kind;
    if (kind != Kind::Plus && kind != Kind::Minus) return parsePostfix();
    // Opened for the depth count only, so it repeats the current mode. Pushing false here would
    // make the operand of [-1 followed by a line break swallow that break and lose the end of the
    // row.
    Scope scope(*this, inMatrix());
    take();
    Matrix operand = parseUnary();
    return kind == Kind::Minus ? formula::negate(operand) : operand;
  }

  // Applies ' and ^ in the order they appear, so 2^3^2 is (2^3)^2 = 64.
  Matrix parsePostfix() {
    Matrix value = parsePrimary();
    while (true) {
      const Token& t = peek();
      if (t.kind == Kind::Quote) {
        // A transpose must touch its operand; after a blank the quote is taken as the start of a
        // text, which formulas do not have.
        if (t.spaceBefore) failAt(t.begin, "text in quotes is not a number");
        take();
        value = formula::transpose(value);
      } else if (t.kind == Kind::Caret) {
        const Token& op = take();
        Matrix exponent = parsePowerOperand();
        value = apply(op, [&] { return formula::power(value, exponent); });
      } else {
        return value;
      }
    }
  }

  // Reads signs and one primary but no postfix operator. A following ^ or ' therefore goes back to
  // the loop in parsePostfix and applies to the finished power, which keeps ^ left to right.
  Matrix parsePowerOperand() {
    Kind kind = peek().kind;
    if (kind != Kind::Plus && kind != Kind::Minus) return parsePrimary();
    Scope scope(*this, inMatrix());
    take();
    Matrix operand = parsePowerOperand();
    return kind == Kind::Minus ? formula::negate(operand) : operand;
  }

  Matrix parsePrimary() {
    const Token& t = peek();
    switch (t.kind) {
      case Kind::Number:
        take();
        return formula::scalar(t.number);
      case Kind::Name:
        return parseName();
      case Kind::LParen: {
        // The scope opens before the parenthesis is taken and closes after its partner is. Line
        // breaks between the two are blanks even within a matrix, while one right after the
        // closing parenthesis is judged by the outer mode again.
        Scope scope(*this, false);
        take();
        Matrix value = parseExpression();
        expect(Kind::RParen, "')'");
        return value;
      }
      case Kind::LBracket:
        return parseMatrix();
      case Kind::End:
        failAt(t.begin, "the formula ends where a value is expected");
      default:
        failAt(t.begin, "a value is expected here");
    }
  }

  Matrix parseName() {
    const Token& t = take();
    std::string_view name = text_.substr(t.begin, t.end - t.begin);
    const Token& next = peek();
    // In a matrix a blank before the parenthesis separates elements, so [pi (2)] holds two values;
    // outside one, sin (1) is still a call.
    bool call = next.kind == Kind::LParen && !(inMatrix() && next.spaceBefore);
    // Registered names are looked up first, so they hide built-ins and also the constants: once pi
    // is registered, a bare pi fails for want of arguments.
    auto registered = functions_.find(name);
    if (registered == functions_.end() && !formula::isBuiltin(name)) {
      if (!call && name == "pi") return formula::scalar(3.141592653589793);
      if (!call && name == "e") return formula::scalar(2.718281828459045);
      failAt(t.begin, "unknown name '" + std::string(name) + "'");
    }
    if (!call) failAt(t.begin, "the function '" + std::string(name) + "' needs its arguments in parentheses");
    std::vector<Matrix> arguments;
    {
      Scope scope(*this, false);
      take();
      if (peek().kind != Kind::RParen) {
        arguments.push_back(parseExpression());
        while (peek().kind == Kind::Comma) {
          take();
          arguments.push_back(parseExpression());
        }
      }
      expect(Kind::RParen, "')' or ','");
    }
    if (registered != functions_.end()) {
      if (arguments.size() != 1) failAt(t.begin, "the function '" + std::string(name) + "' takes one argument");
      return apply(t, [&] { return registered->second->call(arguments[0]); });
    }
    return apply(t, [&] { return formula::callBuiltin(name, arguments); });
  }

  // Collects elements into row and finished rows into rows, then stacks them. For [1 2; 3 4] the
  // semicolon joins 1 and 2 into a 1x2 matrix, the closing bracket joins 3 and 4, and the two rows
  // become a 2x2. Elements may be matrices themselves; shape errors are reported at the opening
  // bracket.
  Matrix parseMatrix() {
    Scope scope(*this, true);
    const Token& open = take();
    std::vector<Matrix> rows;
    std::vector<Matrix> row;
    auto endRow = [&] {
      rows.push_back(apply(open, [&] { return formula::concatHorizontal(row); }));
      row.clear();
    };
    while (true) {
      const Token& t = peek();
      switch (t.kind) {
        case Kind::RBracket:
          take();
          endRow();
          return apply(open, [&] { return formula::concatVertical(rows); });
        case Kind::Semicolon:
        case Kind::Newline:
          take();
          endRow();
          continue;
        case Kind::Comma:
          if (row.empty()) failAt(t.begin, "a value is expected before ','");
          take();
          break;
        case Kind::End:
          failAt(t.begin, "the matrix is not closed with ']'");
        default:
          // Neighbours need a separator: [(1) (2)] holds two elements, but [(1)(2)] is refused.
          if (!row.empty() && !t.spaceBefore && tokens_[pos_ - 1].kind != Kind::Comma) {
            failAt(t.begin, "expected ',' ';' or ']'");
          }
          break;
      }
      if (peek().kind == Kind::Comma) failAt(peek().begin, "a value is expected before ','");
      // Reached after a comma that ends a row, as in [1, 2,]. The loop goes round again so that
      // the switch handles the row end, and the trailing comma is accepted.
      if (peek().kind == Kind::RBracket || peek().kind == Kind::Semicolon || peek().kind == Kind::Newline) continue;
      row.push_back(parseExpression());
    }
  }

  std::string_view text_;
  std::vector<Token> tokens_;
  // Index of the current token; it never passes End.
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::vector<bool> matrix_;  // per open bracket or parenthesis: true for a bracket
  const std::map<std::string, const FormulaFunction*, std::less<>>& functions_;
};

}  // namespace

void FormulaEvaluator::registerFunction(std::string name, const FormulaFunction& function) {
  // Only the address is kept, and a second registration under the same name replaces the first.
  functions_.insert_or_assign(std::move(name), &function);
}

void FormulaEvaluator::evaluate(std::string_view variable, std::string_view expression) {
  // Checked before the Parser exists, because its constructor already tokenizes the whole text.
  if (expression.size() > kMaxFormulaLength) {
    throw FormulaError("Formula error: the formula is longer than " + std::to_string(kMaxFormulaLength) +
                       " characters");
  }
  Parser parser(expression, functions_);
  // The value is complete before the variable map is touched, so a formula that fails leaves the
  // old value in place.
  Matrix value = parser.parseWhole();
  auto found = variables_.find(variable);
  if (found != variables_.end()) {
    found->second = std::move(value);
  } else {
    variables_.emplace(std::string(variable), std::move(value));
  }
}

// The reference points into the map: storing other variables does not disturb it, but evaluating
// into the same variable changes the matrix behind it.
const Eigen::MatrixXd& FormulaEvaluator::getMatrix(std::string_view variable) const {
  auto found = variables_.find(variable);
  if (found == variables_.end()) throw FormulaError("Formula error: no variable '" + std::string(variable) + "'");
  return found->second;
}

double FormulaEvaluator::getDouble(std::string_view variable) const {
  const Eigen::MatrixXd& m = getMatrix(variable);
  if (m.rows() != 1 || m.cols() != 1) {
    throw FormulaError("Formula error: '" + std::string(variable) + "' is a " + std::to_string(m.rows()) + "x" +
                       std::to_string(m.cols()) + " matrix, not a number");
  }
  return m(0, 0);
}

std::vector<double> FormulaEvaluator::getRowMajor(std::string_view variable) const {
  const Eigen::MatrixXd& m = getMatrix(variable);
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(m.size()));
  // Eigen stores MatrixXd by columns, so copying its buffer would give 1 3 2 4 for [1 2; 3 4];
  // walking rows on the outside gives 1 2 3 4.
  for (Eigen::Index r = 0; r < m.rows(); ++r) {
    for (Eigen::Index c = 0; c < m.cols(); ++c) out.push_back(m(r, c));
  }
  return out;
}

}  // namespace vaxo::core::io::xml::kinml
