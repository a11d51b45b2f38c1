#include "core/util/repeat_error_tracker.hpp"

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

}  // namespace

std::string RepeatErrorTracker::formatLine(std::string_view message, const std::exception& error) {
  std::string line;
  assemble(line, message, error);
  return line;
}

bool RepeatErrorTracker::println(std::string_view message, const std::exception& error) {
  assemble(buffer_, message, error);
  if (printed_.size() >= kMaxDistinctLines || printed_.contains(buffer_)) return false;
  printed_.insert(buffer_);
  buffer_.push_back('\n');
  report::err(buffer_);
  return true;
}

}  // namespace vaxo::core::util
