#pragma once
// The element schema: which object type an element becomes, which of its
// attributes map to which values (through adapters), which children it may
// hold and what runs once it has been read. A format declares one schema per
// element type, child schemas first, each in a function-local static, and
// never changes them afterwards; they are then shared by every thread.
// Names are matched ignoring letter case and written exactly as declared.
// A strict schema refuses undeclared attributes and children with a
// positioned XmlStreamError; a lenient one skips them (debug lines only).
//
//   const XSchema<Limit>& limitSchema() {
//     static const XSchema<Limit> schema = [] {
//       XSchema<Limit> s("limit");
//       s.addRequiredAttribute<std::string>("name", [](const Limit& l) { return std::optional(l.name); },
//                                           [](Limit& l, std::optional<std::string> v) { l.name = std::move(*v); },
//                                           XmlAdapters::STRING);
//       return s;
//     }();
//     return schema;
//   }
//
// Getters yield the value to write (std::nullopt: absent), setters receive
// what the adapter made of the text (std::nullopt included). Adapters passed
// by reference are borrowed and must live as long as the schema (the shared
// ones of XmlAdapters do); adapters passed as shared_ptr are kept by it.
// Child schemas are passed by pointer and must outlive the schema; nullptr
// is the program error "Found null schema. Check initialization order".
// See doc/xml_binding.md.

#include "core/io/xml/util/attribute_adapter.hpp"
#include "core/io/xml/util/element_kinds.hpp"
#include "core/io/xml/util/x_element.hpp"
#include "core/io/xml/util/x_schema_base.hpp"
#include "core/io/xml/util/xml_names.hpp"
#include "core/io/xml/util/xml_pull_reader.hpp"
#include "core/io/xml/util/xml_stream_error.hpp"
#include "core/io/xml/util/xml_stream_writer.hpp"
#include "util/configuration.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace vaxo::core::io::xml::util {

// One attribute binding of objects of type T, whatever its value type.
template <typename T>
class XAttributeBase {
 public:
  XAttributeBase(std::string name, bool required) : name_(std::move(name)), required_(required) {}
  virtual ~XAttributeBase() = default;
  const std::string& name() const noexcept { return name_; }
  bool isRequired() const noexcept { return required_; }
  bool matches(std::string_view name) const noexcept { return namesMatch(name_, name); }
  // Stores the adapter's value for the text through the setter, absent included.
  virtual void setFromText(T& object, std::string_view text) const = 0;
  // No text when the getter yields nothing or the adapter gives no text.
  virtual std::optional<std::string> getAsText(const T& object) const = 0;
  // Whether the getter yields a value.
  virtual bool hasValue(const T& object) const = 0;

 private:
  std::string name_;
  bool required_;
};

template <typename T, typename V>
class XAttribute final : public XAttributeBase<T> {
 public:
  using Getter = std::function<std::optional<V>(const T&)>;
  using Setter = std::function<void(T&, std::optional<V>)>;

  XAttribute(std::string name, Getter getter, Setter setter, std::shared_ptr<const AttributeAdapter<V>> adapter,
             bool required)
      : XAttributeBase<T>(std::move(name), required),
        getter_(std::move(getter)),
        setter_(std::move(setter)),
        adapter_(std::move(adapter)) {}

  void setFromText(T& object, std::string_view text) const override { setter_(object, adapter_->unmarshal(text)); }
  std::optional<std::string> getAsText(const T& object) const override {
    const std::optional<V> value = getter_(object);
    if (!value) return std::nullopt;
    return adapter_->marshal(*value);
  }
  bool hasValue(const T& object) const override { return getter_(object).has_value(); }

 private:
  Getter getter_;
  Setter setter_;
  std::shared_ptr<const AttributeAdapter<V>> adapter_;
};

// Strict schemas refuse undeclared attributes and children; lenient ones skip them.
enum class Strictness { Strict, Lenient };

template <typename T>
class XSchema : public XSchemaBase {
 public:
  using BoundType = T;
  using Factory = std::function<T()>;
  using Action = std::function<void(T&)>;
  template <typename V>
  using Getter = std::function<std::optional<V>(const T&)>;
  template <typename V>
  using Setter = std::function<void(T&, std::optional<V>)>;
  template <typename V>
  using AdapterPtr = std::shared_ptr<const AttributeAdapter<V>>;
  template <typename C>
  using ChildGetter = std::function<const C*(const T&)>;
  template <typename C>
  using ChildSetter = std::function<void(T&, C)>;
  template <typename Item>
  using ListGetter = std::function<std::vector<Item>*(T&)>;

  // Objects made by value-initialising T.
  explicit XSchema(std::string tagName, Strictness strictness = Strictness::Strict)
      : XSchema(std::move(tagName), [] { return T{}; }, strictness) {}
  XSchema(std::string tagName, Factory factory, Strictness strictness = Strictness::Strict)
      : tagName_(std::move(tagName)), factory_(std::move(factory)), lenient_(strictness == Strictness::Lenient) {}

  const std::string& tagName() const noexcept { return tagName_; }
  std::type_index boundType() const noexcept { return typeid(T); }
  bool isLenient() const noexcept { return lenient_; }

  // --- building (during the format's one-time initialisation only) ---

  template <typename V>
  XSchema& addAttribute(std::string name, std::type_identity_t<Getter<V>> getter, std::type_identity_t<Setter<V>> setter,
                        const AttributeAdapter<V>& adapter) {
    return addAttribute<V>(std::move(name), std::move(getter), std::move(setter), borrow(adapter));
  }
  template <typename V>
  XSchema& addAttribute(std::string name, std::type_identity_t<Getter<V>> getter, std::type_identity_t<Setter<V>> setter,
                        AdapterPtr<V> adapter) {
    attributes_.push_back(std::make_shared<const XAttribute<T, V>>(std::move(name), std::move(getter), std::move(setter),
                                                                   std::move(adapter), false));
    return *this;
  }
  template <typename V>
  XSchema& addRequiredAttribute(std::string name, std::type_identity_t<Getter<V>> getter,
                                std::type_identity_t<Setter<V>> setter, const AttributeAdapter<V>& adapter) {
    return addRequiredAttribute<V>(std::move(name), std::move(getter), std::move(setter), borrow(adapter));
  }
  template <typename V>
  XSchema& addRequiredAttribute(std::string name, std::type_identity_t<Getter<V>> getter,
                                std::type_identity_t<Setter<V>> setter, AdapterPtr<V> adapter) {
    attributes_.push_back(std::make_shared<const XAttribute<T, V>>(std::move(name), std::move(getter), std::move(setter),
                                                                   std::move(adapter), true));
    return *this;
  }

  // One child object read and written by the child's schema.
  template <typename C>
  XSchema& addElement(std::string name, std::type_identity_t<ChildGetter<C>> getter,
                      std::type_identity_t<ChildSetter<C>> setter, const XSchema<C>* childSchema) {
    elements_.push_back(
        std::make_shared<const NestedTypeElement<T, C>>(std::move(name), std::move(getter), std::move(setter), childSchema));
    return *this;
  }
  // One child whose text is one value.
  template <typename V>
  XSchema& addElement(std::string name, std::type_identity_t<Getter<V>> getter, std::type_identity_t<Setter<V>> setter,
                      const AttributeAdapter<V>& adapter) {
    return addElement<V>(std::move(name), std::move(getter), std::move(setter), borrow(adapter));
  }
  template <typename V>
  XSchema& addElement(std::string name, std::type_identity_t<Getter<V>> getter, std::type_identity_t<Setter<V>> setter,
                      AdapterPtr<V> adapter) {
    elements_.push_back(
        std::make_shared<const TextElement<T, V>>(std::move(name), std::move(getter), std::move(setter), std::move(adapter)));
    return *this;
  }

  // Repeated children of one tag, appended to a list of values ...
  template <typename C>
  XSchema& addElementList(std::string name, std::type_identity_t<ListGetter<C>> getter, const XSchema<C>* childSchema) {
    elements_.push_back(std::make_shared<const NestedListElement<T, C, C>>(std::move(name), std::move(getter), childSchema));
    return *this;
  }
  // ... or to a list of owned objects (absent ones are skipped when writing).
  template <typename C>
  XSchema& addElementList(std::string name, std::type_identity_t<ListGetter<std::unique_ptr<C>>> getter,
                          const XSchema<C>* childSchema) {
    elements_.push_back(
        std::make_shared<const NestedListElement<T, C, std::unique_ptr<C>>>(std::move(name), std::move(getter), childSchema));
    return *this;
  }

  // Repeated children of the tags of several schemas, in any mix, in one list.
  template <typename Item>
  XSchema& addPolymorphicList(std::type_identity_t<ListGetter<std::unique_ptr<Item>>> getter,
                              std::vector<PolymorphicSchema<Item>> schemas) {
    elements_.push_back(std::make_shared<const PolymorphicListElement<T, Item>>(std::move(getter), std::move(schemas)));
    return *this;
  }

  // Runs after the element is read completely, in the order added.
  XSchema& addPostConstructionAction(Action action) {
    if (!actions_) actions_.emplace();
    actions_->push_back(std::move(action));
    return *this;
  }

  // A strict schema for a type D derived from T (or T itself) that starts
  // with this schema's bindings (the same binding objects) and actions;
  // what is added to it afterwards comes after them. This schema is not
  // changed, and later additions to it do not reach D's.
  template <typename D>
  XSchema<D> extend(std::string tagName, std::type_identity_t<std::function<D()>> factory) const;
  template <typename D>
  XSchema<D> extend(std::string tagName) const {
    return extend<D>(std::move(tagName), [] { return D{}; });
  }

  // --- reading and writing one element ---

  // With the reader on the element's start tag: binds the attributes, reads
  // the children and runs the actions; returns on the element's end tag.
  void readContent(T& object, XmlPullReader& reader) const;
  T parseInstance(XmlPullReader& reader) const {
    T object = factory_();
    readContent(object, reader);
    return object;
  }
  // After the element's start tag: attributes, children and end tag.
  void writeNoTag(const T& object, XMLStreamWriter& writer) const;
  void writeWithTag(const T& object, XMLStreamWriter& writer) const {
    writer.writeStartElement(tagName_);
    writeNoTag(object, writer);
  }
  // Writes the object when its exact type is T.
  template <typename B>
  bool tryWriteWithTag(const B& object, XMLStreamWriter& writer) const {
    if (typeid(object) != typeid(T)) return false;
    writeWithTag(dynamic_cast<const T&>(object), writer);
    return true;
  }

  const std::vector<std::shared_ptr<const XAttributeBase<T>>>& attributes() const noexcept { return attributes_; }
  const std::vector<std::shared_ptr<const XElement<T>>>& elements() const noexcept { return elements_; }
  const std::optional<std::vector<Action>>& postConstructionActions() const noexcept { return actions_; }

  const XAttributeBase<T>* findAttribute(std::string_view name) const {
    for (const auto& attribute : attributes_) {
      if (attribute->matches(name)) return attribute.get();
    }
    return nullptr;
  }
  const XElement<T>* findElement(std::string_view tag) const {
    for (const auto& element : elements_) {
      if (element->matches(tag)) return element.get();
    }
    return nullptr;
  }

 private:
  template <typename V>
  static AdapterPtr<V> borrow(const AttributeAdapter<V>& adapter) {
    return AdapterPtr<V>(std::shared_ptr<void>(), &adapter);
  }

  // Both run with the reader on the element's start tag, whose place their
  // errors carry; it is only asked for when there is an error to place.
  void bindAttributes(T& object, const std::string& tag, XmlPullReader& reader) const;
  void checkRequiredAttributesNotNull(const XmlPullReader* reader, const T& object) const;

  std::string tagName_;
  Factory factory_;
  std::vector<std::shared_ptr<const XAttributeBase<T>>> attributes_;  // declaration order
  std::vector<std::shared_ptr<const XElement<T>>> elements_;          // declaration order
  std::optional<std::vector<Action>> actions_;                        // absent until the first is added
  bool lenient_;

  template <typename>
  friend class XSchema;
};

namespace detail {

// A base schema's binding seen from a derived type's schema.
template <typename D, typename T>
class InheritedAttribute final : public XAttributeBase<D> {
 public:
  explicit InheritedAttribute(std::shared_ptr<const XAttributeBase<T>> base)
      : XAttributeBase<D>(base->name(), base->isRequired()), base_(std::move(base)) {}
  void setFromText(D& object, std::string_view text) const override { base_->setFromText(object, text); }
  std::optional<std::string> getAsText(const D& object) const override { return base_->getAsText(object); }
  bool hasValue(const D& object) const override { return base_->hasValue(object); }

 private:
  std::shared_ptr<const XAttributeBase<T>> base_;
};

template <typename D, typename T>
class InheritedElement final : public XElement<D> {
 public:
  explicit InheritedElement(std::shared_ptr<const XElement<T>> base) : base_(std::move(base)) {}
  bool matches(std::string_view tag) const override { return base_->matches(tag); }
  void readElement(D& parent, std::string_view tag, XmlPullReader& reader) const override {
    base_->readElement(parent, tag, reader);
  }
  void writeElement(const D& parent, XMLStreamWriter& writer) const override { base_->writeElement(parent, writer); }

 private:
  std::shared_ptr<const XElement<T>> base_;
};

}  // namespace detail

template <typename T>
template <typename D>
XSchema<D> XSchema<T>::extend(std::string tagName, std::type_identity_t<std::function<D()>> factory) const {
  static_assert(std::is_base_of_v<T, D>, "extend makes the schema of a type derived from the bound type");
  XSchema<D> derived(std::move(tagName), std::move(factory), Strictness::Strict);
  for (const auto& attribute : attributes_) {
    if constexpr (std::is_same_v<T, D>) {
      derived.attributes_.push_back(attribute);
    } else {
      derived.attributes_.push_back(std::make_shared<const detail::InheritedAttribute<D, T>>(attribute));
    }
  }
  for (const auto& element : elements_) {
    if constexpr (std::is_same_v<T, D>) {
      derived.elements_.push_back(element);
    } else {
      derived.elements_.push_back(std::make_shared<const detail::InheritedElement<D, T>>(element));
    }
  }
  if (actions_) {
    for (const Action& action : *actions_) {
      derived.addPostConstructionAction([action](D& object) { action(object); });
    }
  }
  return derived;
}

template <typename T>
void XSchema<T>::bindAttributes(T& object, const std::string& tag, XmlPullReader& reader) const {
  const std::size_t count = reader.attributeCount();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view name = reader.attributeLocalName(i);
    const std::string_view value = reader.attributeValue(i);
    if (const XAttributeBase<T>* attribute = findAttribute(name)) {
      try {
        attribute->setFromText(object, value);
      } catch (const std::exception& failure) {
        throw XmlStreamError(reader.location(),
                             fmt::format("Failed to parse attribute \"{}\"=\"{}\": {}", name, value, failure.what()),
                             std::current_exception());
      }
    } else if (lenient_) {
      if (vaxo::util::Configuration::debug()) {
        vaxo::util::Configuration::printDebug("Skipping unknown attribute in <{}>: \"{}\"=\"{}\"", tag, name, value);
      }
    } else {
      throw exception(reader.location(), "Unknown attribute for <{}>: \"{}\"", tag, name);
    }
  }
}

template <typename T>
void XSchema<T>::checkRequiredAttributesNotNull(const XmlPullReader* reader, const T& object) const {
  for (const auto& attribute : attributes_) {
    if (!attribute->isRequired() || attribute->hasValue(object)) continue;
    if (reader != nullptr) {
      throw exception(reader->location(), "<{}> missing required attribute: \"{}\"", tagName_, attribute->name());
    }
    exception("<{}> missing required attribute: \"{}\"", tagName_, attribute->name());
  }
}

template <typename T>
void XSchema<T>::readContent(T& object, XmlPullReader& reader) const {
  const std::string tag(reader.localName());
  bindAttributes(object, tag, reader);
  checkRequiredAttributesNotNull(&reader, object);
  while (reader.hasNext()) {
    const XmlEventType event = reader.next();
    if (event == XmlEventType::StartElement) {
      // The reader's name view ends with its next event; the child's reading moves it.
      const std::string child(reader.localName());
      if (const XElement<T>* element = findElement(child)) {
        element->readElement(object, child, reader);
      } else if (lenient_) {
        if (vaxo::util::Configuration::debug()) {
          vaxo::util::Configuration::printDebug("Skipping unknown nested element in <{}>: <{}>", tag, child);
        }
        skipUnknownElement(reader);
      } else {
        throw exception(reader.location(), "Encountered unknown nested element inside <{}>: <{}>", tag, child);
      }
    } else if (event == XmlEventType::EndElement) {
      if (actions_) {
        for (const Action& action : *actions_) action(object);
      }
      return;
    }
  }
  // The reader refuses a document that ends inside an element; reaching here
  // means a caller handed over a reader that was not on a start tag.
  throw exception(reader.location(), "Unexpected end of document inside <{}>", tag);
}

template <typename T>
void XSchema<T>::writeNoTag(const T& object, XMLStreamWriter& writer) const {
  checkRequiredAttributesNotNull(nullptr, object);
  for (const auto& attribute : attributes_) {
    const std::optional<std::string> text = attribute->getAsText(object);
    if (!text) {
      if (attribute->isRequired()) exception("Schema <{}> missing required attribute: \"{}\"", tagName_, attribute->name());
      continue;
    }
    writer.writeAttribute(attribute->name(), *text);
  }
  for (const auto& element : elements_) element->writeElement(object, writer);
  writer.writeEndElement();
}

}  // namespace vaxo::core::io::xml::util

#include "core/io/xml/util/xml_document.hpp"
