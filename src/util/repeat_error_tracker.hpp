#pragma once
// Prints an error line on standard error only the first time that exact line
// occurs, so a flood of malformed datagrams gives one line per distinct
// cause. The line is the message, " (", the detail, ")", where the detail is
// the message of the error's direct cause, else the error's own message.
// Bounded by FailureKinds: a hostile sender cannot grow it without limit,
// nor keep a new kind of failure from being printed; how many lines its
// bound left out is printed when asked and at the tracker's end. One owning
// thread.

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vaxo::util {

// The bounded memory of the failure texts already reported. Texts that
// differ only in their numbers ("SubAddress out of range: 16384" and
// "SubAddress out of range: 20000") are variants of one kind of failure;
// the bound counts kinds, so a flood of one failure with ever new numbers
// fills only its own kind and a failure of another kind is still admitted.
// At most kMaxKinds kinds of kMaxVariants texts each; variants are kept by
// hash, so an unlikely collision drops a line, never repeats one. A text
// refused for want of room is counted, so that its owner can tell how many
// were left out (takeLeftOut), at the latest when it stops.
// One owning thread.
class FailureKinds {
 public:
  static constexpr std::size_t kMaxKinds = 1024;
  static constexpr std::size_t kMaxVariants = 1024;

  // True, and remembered, when text was not admitted before and its kind
  // has room; false otherwise.
  bool admit(std::string_view text);
  // The kind of a text: every run of decimal digits replaced by one "#".
  static std::string kindOf(std::string_view text);
  // One line (without line end) per kind with texts refused for want of
  // room since the last call, in the order they first were: "N more
  // reports like "KIND" were left out" (for 1: "1 more report like ...
  // was"), KIND up to its first line end; and "N more reports of further
  // kinds were left out" for the kinds that found no room. Empty when nothing was left out; the counts start again.
  std::vector<std::string> takeLeftOut();
  // Prints the lines of takeLeftOut on the error stream (util::report).
  void reportLeftOut();

 private:
  struct Kind {
    std::unordered_set<std::size_t> hashes;  // of the texts admitted
    std::size_t leftOut = 0;                 // texts refused since takeLeftOut
  };

  std::string kind_;  // the kind being looked up, reused
  std::unordered_map<std::string, Kind> variants_;
  std::vector<std::string> leftOutKinds_;  // the kinds with leftOut > 0, in order
  std::size_t leftOutOfFurtherKinds_ = 0;  // texts of kinds past kMaxKinds
};

class RepeatErrorTracker {
 public:
  // Distinct lines of one kind printed at most (FailureKinds).
  static constexpr std::size_t kMaxDistinctLines = FailureKinds::kMaxVariants;

  RepeatErrorTracker() = default;
  // Not copied, nor moved: a copy would tell its owner's left-out count a
  // second time at its end.
  RepeatErrorTracker(const RepeatErrorTracker&) = delete;
  RepeatErrorTracker& operator=(const RepeatErrorTracker&) = delete;
  // Tells what was left out (reportLeftOut).
  ~RepeatErrorTracker();

  // Prints how many lines of each kind were left out for want of room
  // since the last call, if any were (FailureKinds::takeLeftOut).
  void reportLeftOut();

  // Prints "<message> (<what failed>)", or "<message> (<about>: <what
  // failed>)" for failures of a file named by about; returns whether the
  // line was printed. What failed is the message of the error's cause, or of
  // the error itself without one, or its kind in words when it has no text.
  bool println(std::string_view message, const std::exception& error, std::string_view about = {});
  // The line println would print, without its line end.
  static std::string formatLine(std::string_view message, const std::exception& error, std::string_view about = {});

 private:
  std::string buffer_;    // the line being assembled, reused
  FailureKinds printed_;  // every line printed so far
};

}  // namespace vaxo::util
