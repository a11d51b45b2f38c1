#pragma once
// How a text from outside (a file name, a link's target, a name from a file,
// the command line or the network) appears in a line written for a person:
// its control characters escaped so that they show instead of acting on the
// terminal, every other byte as it is. A name without control characters
// reads as it is; an escaped one is for a person to see, not to be parsed
// back: the backslash stays, so a line feed in a name shows as "\n", as a
// backslash and an "n" in a name do.
//
//   C0 but tab   \a \b \n \v \f \r \e, the others \xNN ("\x00", "\x1f")
//   DEL          \x7f
//   C1 (U+0080..U+009F, as well-formed UTF-8)   \u0080 .. \u009f
//
// Malformed UTF-8 and the backslash stay as they are, so shown(shown(t)) is
// shown(t). Stateless; callable from any thread.
//
//   report::err("[Warning]: image " + vaxo::util::shown(name) + " not loaded\n");

#include <string>
#include <string_view>

namespace vaxo::util {

std::string shown(std::string_view text);
// Appends shown(text) to out.
void appendShown(std::string& out, std::string_view text);
// Whether shown(text) differs from text.
bool needsShowing(std::string_view text) noexcept;

// A text of lines for a person (a report, a message of several lines): each
// line shown(), the line feeds that end them kept. A name's own line feed
// then ends a line too; a composer that must show it passes the name
// through shown() itself.
std::string linesShown(std::string_view text);
void appendLinesShown(std::string& out, std::string_view text);
// Whether linesShown(text) differs from text.
bool linesNeedShowing(std::string_view text) noexcept;

}  // namespace vaxo::util
