/*
 * Builds one line per failure and prints it only if its text has not been admitted before. println
 * assembles the line in a reused buffer and asks FailureKinds, which groups texts by their
 * digit-free form and remembers a hash of each within its group. Refusals for want of room are
 * counted and told by reportLeftOut, which the destructor also calls.
 */
#include "util/repeat_error_tracker.hpp"

#include <functional>

#include "util/report.hpp"
#include "util/throwables.hpp"

namespace vaxo::util {
namespace {

void assemble(std::string& out, std::string_view message, const std::exception& error, std::string_view about) {
  const char* detail = throwables::causeMessage(error);
  if (detail == nullptr) detail = error.what();
  out.clear();
  out.append(message).append(" (");
  if (!about.empty()) out.append(about).append(": ");
  // An error without text is told by its kind, never as an empty pair.
  if (detail != nullptr && *detail != '\0') {
    out.append(detail);
  } else {
    out.append(throwables::describe(error));
  }
  out.append(")");
}

// "N more reports", or "1 more report".
std::string count(std::size_t n) { return std::to_string(n) + (n == 1 ? " more report" : " more reports"); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Replaces the contents of out, despite the name: "port 80 of 8080" becomes "port # of #",
// whatever the length of the numbers.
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
    // Kinds are never erased, so once the table is full a new kind is refused for the rest of this
    // object's life.
    if (variants_.size() >= kMaxKinds) {
      ++leftOutOfFurtherKinds_;
      return false;
    }
    found = variants_.emplace(kind_, Kind{}).first;
  }
  Kind& kind = found->second;
  const std::size_t hash = std::hash<std::string_view>()(text);
  // A repeat is not left out: it was told.
  if (kind.hashes.contains(hash)) return false;
  // Reached only by texts not remembered. A refused text is not stored, so if it comes again it is
  // counted again: leftOut counts reports, not distinct texts.
  if (kind.hashes.size() >= kMaxVariants) {
    // The first refusal since the last takeLeftOut lists the kind, so each one appears once in the
    // list.
    if (kind.leftOut++ == 0) leftOutKinds_.push_back(found->first);
    return false;
  }
  kind.hashes.insert(hash);
  return true;
}

std::vector<std::string> FailureKinds::takeLeftOut() {
  std::vector<std::string> lines;
  for (const std::string& key : leftOutKinds_) {
    Kind& kind = variants_.find(key)->second;
    const std::string_view shown = std::string_view(key).substr(0, key.find('\n'));
    lines.push_back(count(kind.leftOut) + " like \"" + std::string(shown) + "\" " +
                    (kind.leftOut == 1 ? "was" : "were") + " left out");
    // Only the count restarts; the hashes stay, so a full kind remains full.
    kind.leftOut = 0;
  }
  leftOutKinds_.clear();
  if (leftOutOfFurtherKinds_ > 0) {
    lines.push_back(count(leftOutOfFurtherKinds_) + " of further kinds " +
                    (leftOutOfFurtherKinds_ == 1 ? "was" : "were") + " left out");
    leftOutOfFurtherKinds_ = 0;
  }
  return lines;
}

void FailureKinds::reportLeftOut() {
  for (std::string& line : takeLeftOut()) report::err(line.append("\n"));
}

RepeatErrorTracker::~RepeatErrorTracker() { reportLeftOut(); }

void RepeatErrorTracker::reportLeftOut() { printed_.reportLeftOut(); }

std::string RepeatErrorTracker::formatLine(std::string_view message, const std::exception& error,
                                           std::string_view about) {
  std::string line;
  assemble(line, message, error, about);
  return line;
}

bool RepeatErrorTracker::println(std::string_view message, const std::exception& error, std::string_view about) {
  assemble(buffer_, message, error, about);
  // The text is admitted before the line end is added, so what is remembered equals what
  // formatLine returns.
  if (!printed_.admit(buffer_)) return false;
  buffer_.push_back('\n');
  report::err(buffer_);
  return true;
}

}  // namespace vaxo::util
