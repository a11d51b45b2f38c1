#pragma once
// The converter between the text of an attribute (or of a text element) and
// a value. unmarshal receives the text exactly as the reader delivers it
// (entities replaced, nothing trimmed) and returns the value, or no value;
// it refuses bad text by throwing, and the binding quotes the thrown
// message. marshal receives a present value and returns its text, or no text
// when the value has none (an optional attribute is then left out).
//
// Adapters keep no per-document state: one instance serves every schema and
// every thread, so both operations are const and must be thread-safe.
//
//   class Celsius final : public XmlAdapter<double> {
//     std::optional<std::string> marshal(const double& v) const override;
//     std::optional<double> unmarshal(std::string_view text) const override;
//   };

#include <optional>
#include <string>
#include <string_view>

namespace vaxo::core::io::xml::util {

template <typename V>
class AttributeAdapter {
 public:
  using Value = V;
  virtual ~AttributeAdapter() = default;
  virtual std::optional<std::string> marshal(const V& value) const = 0;
  virtual std::optional<V> unmarshal(std::string_view text) const = 0;
};

// The base of every adapter of the system: the document form is always text,
// V is the form in the object.
template <typename V>
class XmlAdapter : public AttributeAdapter<V> {
 public:
  constexpr XmlAdapter() noexcept = default;
};

}  // namespace vaxo::core::io::xml::util
