#pragma once
// The standard text of a double in the model's texts (record text forms,
// error messages): the shortest digits that read back as the value, with at
// least one digit after the point, plain from 10^-3 up to below 10^7 and in
// exponent form otherwise ("1.0E7", "1.0E-4", "-3.5E-9"); "NaN",
// "Infinity", "-Infinity"; negative zero is "-0.0". Stateless.

#include <string>

namespace vaxo::core::messages {

void appendDouble(std::string& out, double value);
std::string doubleToString(double value);
// The same for a float: the shortest digits that read back as the float.
void appendFloat(std::string& out, float value);
std::string floatToString(float value);

}  // namespace vaxo::core::messages
