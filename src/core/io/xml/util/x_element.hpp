#pragma once
// The binding of child elements of a parent object of type T: the schema
// asks its bindings in declaration order whether they take a child's tag,
// hands the child to the first that does, and asks every binding, in
// declaration order, to write its children after the attributes.
// The kinds are in element_kinds.hpp. Bindings are immutable and shared.

#include "core/io/xml/util/xml_pull_reader.hpp"
#include "core/io/xml/util/xml_stream_writer.hpp"

#include <string_view>

namespace vaxo::core::io::xml::util {

template <typename T>
class XElement {
 public:
  virtual ~XElement() = default;
  // Whether this binding takes children of this tag (as written in the document).
  virtual bool matches(std::string_view tag) const = 0;
  // With the reader on the child's start tag: reads the whole child into the
  // parent and returns with the reader on the child's end tag.
  virtual void readElement(T& parent, std::string_view tag, XmlPullReader& reader) const = 0;
  // Writes zero or more complete children for the parent's value.
  virtual void writeElement(const T& parent, XMLStreamWriter& writer) const = 0;
};

}  // namespace vaxo::core::io::xml::util
