/*
 * Builds both forms of the error: with a location, what() carries the position prefix while text()
 * keeps the bare text; without one the two are equal and location() stays empty.
 */
#include "core/io/xml/util/xml_stream_error.hpp"

#include <fmt/format.h>

namespace vaxo::core::io::xml::util {

XmlStreamError::XmlStreamError(const std::string& message, std::exception_ptr cause)
    : std::runtime_error(message), text_(message), cause_(std::move(cause)) {}

XmlStreamError::XmlStreamError(const XmlLocation& location, std::string_view text, std::exception_ptr cause)
    : std::runtime_error(fmt::format("ParseError at [row,col]:[{},{}]\nMessage: {}", location.line, location.column, text)),
      location_(location),
      text_(text),
      cause_(std::move(cause)) {}

}  // namespace vaxo::core::io::xml::util
