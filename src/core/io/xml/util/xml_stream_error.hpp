#pragma once
// The one error of every XML read and write of the binding: malformed input
// found by the pull reader, a document that does not fit its schema, an
// adapter's refusal wrapped with the attribute it came from. An error tied to
// a place in the document carries the line and column (both from 1) and its
// message reads "ParseError at [row,col]:[<line>,<column>]\nMessage: <text>";
// one without a place is the bare text.
//
// Messages are built from fixed formats with the document's texts as
// arguments (XSchemaBase::exception), never from document text as a format.

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vaxo::core::io::xml::util {

// Where an event of the document begins, both counted from 1.
struct XmlLocation {
  std::uint64_t line = 1;
  std::uint64_t column = 1;

  friend bool operator==(const XmlLocation&, const XmlLocation&) = default;
};

class XmlStreamError : public std::runtime_error {
 public:
  // Without a place: the message is the text itself.
  explicit XmlStreamError(const std::string& message, std::exception_ptr cause = nullptr);
  // With a place: "ParseError at [row,col]:[l,c]\nMessage: " + text.
  XmlStreamError(const XmlLocation& location, std::string_view text, std::exception_ptr cause = nullptr);

  const std::optional<XmlLocation>& location() const noexcept { return location_; }
  // The text after the position prefix (the whole message for an error without place).
  const std::string& text() const noexcept { return text_; }
  // The failure this error replaced (an adapter's or setter's), or nullptr.
  const std::exception_ptr& cause() const noexcept { return cause_; }

 private:
  std::optional<XmlLocation> location_;
  std::string text_;
  std::exception_ptr cause_;
};

}  // namespace vaxo::core::io::xml::util
