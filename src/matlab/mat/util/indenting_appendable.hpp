#pragma once
// A text appender that cuts every output line at 160 characters: a line
// shows at most 158 of its characters and then "...", and starts again after
// the next line feed. It writes into the caller's string, adds no
// indentation, and never fails.

#include <cstdint>
#include <string>
#include <string_view>

namespace vaxo::matlab::mat::util {

class IndentingAppendable {
 public:
  static constexpr std::int32_t kMaxLineLength = 160;
  static constexpr std::string_view kOverflow = "...";

  explicit IndentingAppendable(std::string& target) : target_(target) {}

  IndentingAppendable& append(std::string_view text) {
    for (char c : text) append0(c);
    return *this;
  }
  IndentingAppendable& append(std::string_view text, std::size_t start, std::size_t end) {
    return append(text.substr(start, end - start));
  }

 private:
  void append0(char c);

  std::string& target_;
  std::int32_t lineLength_ = 0;  // characters on the current output line
};

// The shortest decimal text that reads back as the same double: "NaN",
// "Infinity", "-0.0", plain notation (at least one digit after the point)
// for decimal exponents -3 to 6, else "d.dddE<exp>".
std::string doubleToText(double value);

}  // namespace vaxo::matlab::mat::util
