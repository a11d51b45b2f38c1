/*
 * Appends number text to the caller's string; the string-returning forms do the same on an empty
 * one.
 */
#include "core/messages/double_text.hpp"

#include "wirelet/schubfach.hpp"

namespace vaxo::core::messages {

void appendDouble(std::string& out, double value) { wirelet::Schubfach::appendText(out, value); }

// Stays a float throughout: widened to double, 0.1f would read 0.10000000149011612.
void appendFloat(std::string& out, float value) { wirelet::Schubfach::appendText(out, value); }

std::string floatToString(float value) {
  std::string out;
  appendFloat(out, value);
  return out;
}

std::string doubleToString(double value) {
  std::string out;
  appendDouble(out, value);
  return out;
}

}  // namespace vaxo::core::messages
