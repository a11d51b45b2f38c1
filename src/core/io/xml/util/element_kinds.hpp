#pragma once
// The four kinds of child-element binding (included by x_schema.hpp; the
// schema builders make them):
// - TextElement: one child whose whole text is one value, through an adapter;
// - NestedTypeElement: one child object read and written by its own schema;
// - NestedListElement: a child of one tag that may repeat, one list item each;
// - PolymorphicListElement: children of several tags in any mix, one list.
// Lists are never wrapped: the items stand directly inside the parent. A
// binding's own tag alone decides matching and is the tag written, so one
// schema may serve several bindings under different tags; a polymorphic list
// takes the tags of its schemas.
//
// List getters hand out the parent's own list (nullptr: a program error,
// "target list is null"); the binding only appends to it and iterates it,
// also when writing, where it does not change the list. Bindings are
// immutable after construction and keep nothing between calls.

#include "core/io/xml/util/attribute_adapter.hpp"
#include "core/io/xml/util/x_element.hpp"
#include "core/io/xml/util/x_schema_base.hpp"
#include "core/io/xml/util/xml_names.hpp"
#include "util/errors.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vaxo::core::io::xml::util {

template <typename T, typename V>
class TextElement final : public XElement<T> {
 public:
  using Getter = std::function<std::optional<V>(const T&)>;
  using Setter = std::function<void(T&, std::optional<V>)>;

  TextElement(std::string tagName, Getter getter, Setter setter, std::shared_ptr<const AttributeAdapter<V>> adapter)
      : tagName_(std::move(tagName)), getter_(std::move(getter)), setter_(std::move(setter)), adapter_(std::move(adapter)) {}

  bool matches(std::string_view tag) const override { return namesMatch(tagName_, tag); }

  // The adapter's refusal reaches the caller unchanged; the setter runs even
  // when the adapter gives no value.
  void readElement(T& parent, std::string_view, XmlPullReader& reader) const override {
    setter_(parent, adapter_->unmarshal(reader.elementText()));
  }

  // A value without text form is left out, like an optional attribute.
  void writeElement(const T& parent, XMLStreamWriter& writer) const override {
    const std::optional<V> value = getter_(parent);
    if (!value) return;
    const std::optional<std::string> text = adapter_->marshal(*value);
    if (!text) return;
    writer.writeStartElement(tagName_);
    writer.writeCharacters(*text);
    writer.writeEndElement();
  }

 private:
  std::string tagName_;
  Getter getter_;
  Setter setter_;
  std::shared_ptr<const AttributeAdapter<V>> adapter_;
};

template <typename T, typename C>
class NestedTypeElement final : public XElement<T> {
 public:
  using Getter = std::function<const C*(const T&)>;  // nullptr: no child to write
  using Setter = std::function<void(T&, C)>;

  NestedTypeElement(std::string tagName, Getter getter, Setter setter, const XSchema<C>* childSchema)
      : tagName_(std::move(tagName)), getter_(std::move(getter)), setter_(std::move(setter)), childSchema_(childSchema) {
    if (childSchema_ == nullptr) throw vaxo::util::NullArgumentError("Found null schema. Check initialization order");
  }

  bool matches(std::string_view tag) const override { return namesMatch(tagName_, tag); }

  // The setter receives the child once it is read completely, its
  // post-construction actions included; a repeated child calls it again.
  void readElement(T& parent, std::string_view tag, XmlPullReader& reader) const override {
    if (!namesMatch(tagName_, tag)) {
      throw XSchemaBase::exception(reader.location(), "Expected <{}>, but found <{}>", tagName_, tag);
    }
    setter_(parent, childSchema_->parseInstance(reader));
  }

  void writeElement(const T& parent, XMLStreamWriter& writer) const override {
    const C* child = getter_(parent);
    if (child == nullptr) return;
    writer.writeStartElement(tagName_);
    childSchema_->writeNoTag(*child, writer);
  }

 private:
  std::string tagName_;
  Getter getter_;
  Setter setter_;
  const XSchema<C>* childSchema_;  // a schema of its format's one-time initialisation
};

// Item is C (a list of values) or std::unique_ptr<C> (absent items are
// skipped when writing).
template <typename T, typename C, typename Item>
class NestedListElement final : public XElement<T> {
 public:
  using Getter = std::function<std::vector<Item>*(T&)>;

  NestedListElement(std::string tagName, Getter getter, const XSchema<C>* childSchema)
      : tagName_(std::move(tagName)), getter_(std::move(getter)), childSchema_(childSchema) {
    if (childSchema_ == nullptr) throw vaxo::util::NullArgumentError("Found null schema. Check initialization order");
  }

  bool matches(std::string_view tag) const override { return namesMatch(tagName_, tag); }

  void readElement(T& parent, std::string_view, XmlPullReader& reader) const override {
    std::vector<Item>* list = getter_(parent);
    if (list == nullptr) throw vaxo::util::NullArgumentError("target list is null");
    if constexpr (std::is_same_v<Item, C>) {
      list->push_back(childSchema_->parseInstance(reader));
    } else {
      list->push_back(std::make_unique<C>(childSchema_->parseInstance(reader)));
    }
  }

  void writeElement(const T& parent, XMLStreamWriter& writer) const override {
    const std::vector<Item>* list = getter_(const_cast<T&>(parent));
    if (list == nullptr) return;
    for (const Item& item : *list) {
      if constexpr (std::is_same_v<Item, C>) {
        writer.writeStartElement(tagName_);
        childSchema_->writeNoTag(item, writer);
      } else {
        if (!item) continue;
        writer.writeStartElement(tagName_);
        childSchema_->writeNoTag(*item, writer);
      }
    }
  }

 private:
  std::string tagName_;
  Getter getter_;
  const XSchema<C>* childSchema_;
};

// One schema of a polymorphic list, seen through the list's common item
// type: made implicitly from a pointer to the schema of a type derived from
// Item (or Item itself), so a list is declared as {&aSchema(), &bSchema()}.
template <typename Item>
class PolymorphicSchema {
 public:
  template <typename D>
  PolymorphicSchema(const XSchema<D>* schema)  // NOLINT: implicit on purpose
      : holder_(schema == nullptr ? nullptr : std::make_shared<const Typed<D>>(schema)) {
    static_assert(std::is_base_of_v<Item, D>, "a polymorphic list's schemas bind types derived from its item type");
  }

  bool present() const noexcept { return holder_ != nullptr; }
  const std::string& tagName() const { return holder_->tagName(); }
  std::unique_ptr<Item> parseInstance(XmlPullReader& reader) const { return holder_->parseInstance(reader); }
  bool tryWriteWithTag(const Item& item, XMLStreamWriter& writer) const { return holder_->tryWriteWithTag(item, writer); }

 private:
  class Holder {
   public:
    virtual ~Holder() = default;
    virtual const std::string& tagName() const = 0;
    virtual std::unique_ptr<Item> parseInstance(XmlPullReader& reader) const = 0;
    virtual bool tryWriteWithTag(const Item& item, XMLStreamWriter& writer) const = 0;
  };
  template <typename D>
  class Typed final : public Holder {
   public:
    explicit Typed(const XSchema<D>* schema) : schema_(schema) {}
    const std::string& tagName() const override { return schema_->tagName(); }
    std::unique_ptr<Item> parseInstance(XmlPullReader& reader) const override {
      return std::make_unique<D>(schema_->parseInstance(reader));
    }
    bool tryWriteWithTag(const Item& item, XMLStreamWriter& writer) const override {
      return schema_->tryWriteWithTag(item, writer);
    }

   private:
    const XSchema<D>* schema_;
  };

  std::shared_ptr<const Holder> holder_;
};

template <typename T, typename Item>
class PolymorphicListElement final : public XElement<T> {
 public:
  using List = std::vector<std::unique_ptr<Item>>;
  using Getter = std::function<List*(T&)>;

  PolymorphicListElement(Getter getter, std::vector<PolymorphicSchema<Item>> schemaList)
      : getter_(std::move(getter)), schemaList_(std::move(schemaList)) {
    for (const PolymorphicSchema<Item>& schema : schemaList_) {
      if (!schema.present()) throw vaxo::util::IllegalArgumentError("Found null schema. Check initialization order");
    }
  }

  // The first schema of the list whose tag matches; nullptr when none does.
  const PolymorphicSchema<Item>* getSchema(std::string_view tag) const {
    for (const PolymorphicSchema<Item>& schema : schemaList_) {
      if (namesMatch(schema.tagName(), tag)) return &schema;
    }
    return nullptr;
  }

  bool matches(std::string_view tag) const override { return getSchema(tag) != nullptr; }

  void readElement(T& parent, std::string_view tag, XmlPullReader& reader) const override {
    const PolymorphicSchema<Item>* schema = getSchema(tag);
    if (schema == nullptr) throw XSchemaBase::exception(reader.location(), "No schema found for <{}>", tag);
    std::unique_ptr<Item> item = schema->parseInstance(reader);
    List* list = getter_(parent);
    if (list == nullptr) throw vaxo::util::NullArgumentError("target list is null");
    list->push_back(std::move(item));
  }

  // An item fits the first schema whose bound type is exactly its own type.
  bool tryWrite(const Item& item, XMLStreamWriter& writer) const {
    for (const PolymorphicSchema<Item>& schema : schemaList_) {
      if (schema.tryWriteWithTag(item, writer)) return true;
    }
    return false;
  }

  void writeElement(const T& parent, XMLStreamWriter& writer) const override {
    const List* list = getter_(const_cast<T&>(parent));
    if (list == nullptr) return;
    for (const std::unique_ptr<Item>& item : *list) {
      if (!item) XSchemaBase::exception("Failed to find schema for element: {}", "null");
      if (!tryWrite(*item, writer)) {
        XSchemaBase::exception("Failed to find schema for element: {}", XSchemaBase::typeName(typeid(*item)));
      }
    }
  }

 private:
  Getter getter_;
  std::vector<PolymorphicSchema<Item>> schemaList_;
};

}  // namespace vaxo::core::io::xml::util
