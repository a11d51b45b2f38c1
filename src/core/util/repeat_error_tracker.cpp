/*
 * Decides whether an error line is new enough to print. Lines that differ only in their numbers
 * share a kind, and both the number of kinds and the variants within each are capped, so varying
 * input cannot grow the table without end.
 */
#include "core/util/repeat_error_tracker.hpp"

#include <functional>

#include "core/util/report.hpp"
#include "core/util/throwables.hpp"

namespace vaxo::core::util {
namespace {

void assemble(std::string& out, std::string_view message, const std::exception& error) {
  const char* detail = throwables::causeMessage(error);
  if (detail == nullptr) detail = error.what();
  out.clear();
  out.append(message).append(" (").append(detail != nullptr ? detail : "null").append(")");
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void appendKind(std::string& out, std::string_view text) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    if (!isDigit(text[i])) {
      out.push_back(text[i++]);
      continue;
    }
    out.push_back('#');
    while (i < text.size() && isDigit(text[i])) ++i;
  }
}

}  // namespace

std::string FailureKinds::kindOf(std::string_view text) {
  std::string kind;
  appendKind(kind, text);
  return kind;
}

bool FailureKinds::admit(std::string_view text) {
  appendKind(kind_, text);
  auto found = variants_.find(kind_);
  if (found == variants_.end()) {
    // The cap stops only new kinds; known ones still take variants.
    if (variants_.size() >= kMaxKinds) return false;
    found = variants_.emplace(kind_, std::unordered_set<std::size_t>()).first;
  }
  auto& hashes = found->second;
  if (hashes.size() >= kMaxVariants) return false;
  // A variant costs one hash, not a copy of its line.
  return hashes.insert(std::hash<std::string_view>()(text)).second;
}

std::string RepeatErrorTracker::formatLine(std::string_view message, const std::exception& error) {
  std::string line;
  assemble(line, message, error);
  return line;
}

bool RepeatErrorTracker::println(std::string_view message, const std::exception& error) {
  assemble(buffer_, message, error);
  // Admitted before the line end is added, so the text compared equals that of formatLine.
  if (!printed_.admit(buffer_)) return false;
  buffer_.push_back('\n');
  report::err(buffer_);
  return true;
}

}  // namespace vaxo::core::util
