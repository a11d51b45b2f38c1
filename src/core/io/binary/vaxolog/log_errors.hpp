#pragma once
// The failures of the log codec that the core utilities do not define. The
// end-of-file, closed-channel and file errors are the channels' own
// (raw/channel_errors.hpp).

#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/io/binary/raw/channel_errors.hpp"
#include "util/errors.hpp"
#include "util/shown.hpp"

namespace vaxo::core::io::binary::vaxolog {

// An internal error: a value that cannot occur when the program is right,
// such as an entry magic that no payload type carries.
class AssertionError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// An encoding that does not fit into the caller's buffer. What was put
// before the failure stays in the buffer.
class BufferOverflowError : public std::length_error {
 public:
  BufferOverflowError() : std::length_error("") {}
};

// A non-empty file that neither opens with a header record nor holds an
// entry: the readers pass over bytes between records, but a file of nothing
// but such bytes is no log at all, whatever else it is. Header records
// followed by stray bytes (a tail zero-filled by a crash) are a log without
// entries.
class NotALogError : public util::IoError {
 public:
  explicit NotALogError(const std::filesystem::path& file)
      : util::IoError("Not a vaxolog file, no log record found: " + util::shown(file.native())) {}
};

// The file as a line names it; "the log" for a reader given no name.
inline std::string logNamed(const std::filesystem::path& file) {
  return file.empty() ? std::string("the log") : util::shown(file.native());
}

// A header record that the end of the file cuts off: the channel's end of
// file carries no text, so the reader says what was cut, and where.
inline raw::EndOfFileError headerCutShort(const std::filesystem::path& file) {
  return raw::EndOfFileError(logNamed(file) + " is cut short inside its header");
}

// The one line a reader leaves for an end of file among the entries: the
// log's name and what ended ("<log>: Unexpected end of file (partial entry
// payload)."), or that an entry was cut when the end carries no text.
inline std::string endOfFileLine(const std::filesystem::path& file, const std::string& message) {
  return message.empty() ? logNamed(file) + " is cut short inside an entry" : logNamed(file) + ": " + message;
}

}  // namespace vaxo::core::io::binary::vaxolog
