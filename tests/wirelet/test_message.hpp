#pragma once
// Hand-made messages in the shape the generator gives every protocol
// message (see wirelet_test.proto for the schema): one field of each kind,
// presence bits in declaration order, a two-byte tag (field 100), and Deep,
// which nests itself through a repeated field. Test support only.

#include <cstdint>
#include <memory>

#include "wirelet/field_name.hpp"
#include "wirelet/json_sink.hpp"
#include "wirelet/proto_enum.hpp"
#include "wirelet/proto_message.hpp"
#include "wirelet/proto_sink.hpp"
#include "wirelet/proto_source.hpp"
#include "wirelet/repeated_field.hpp"
#include "wirelet/repeated_object.hpp"
#include "wirelet/utf8_string.hpp"

namespace vaxo::wirelet::test {

enum class Color : std::int32_t { RED = 0, GREEN = 1, BLUE = 2 };
inline constexpr ProtoEnum kColors[] = {{0, "RED"}, {1, "GREEN"}, {2, "BLUE"}};
extern const TableEnumConverter kColorConverter;

class Nested final : public ProtoMessage {
 public:
  struct FieldNames {
    static constexpr FieldName value{"value"};
    static constexpr FieldName label{"label"};
  };

  Nested& setValue(std::int32_t v) {
    value_ = v;
    presenceBits_ |= 1;
    return *this;
  }
  Nested& setLabel(std::string_view v) {
    label_.copyFrom(v);
    presenceBits_ |= 2;
    return *this;
  }
  std::int32_t getValue() const { return value_; }
  const Utf8String& getLabel() const { return label_; }

  std::unique_ptr<ProtoMessage> clone() const override;
  bool equals(const ProtoMessage& other) const override;
  Nested& clear() override;
  std::int32_t computeSerializedSize() const override;
  Nested& copyFrom(const ProtoMessage& other) override;
  Nested& mergeFrom(ProtoSource& input) override;
  void writeTo(JsonSink& output) const override;
  void writeTo(ProtoSink& output) const override;

 private:
  std::int32_t value_ = 0;
  Utf8String label_;
};

class TestMessage final : public ProtoMessage {
 public:
  struct FieldNames {
    static constexpr FieldName i32{"i32"};
    static constexpr FieldName u32{"u32"};
    static constexpr FieldName i64{"i64"};
    static constexpr FieldName u64{"u64"};
    static constexpr FieldName s64{"s64"};
    static constexpr FieldName f32{"f32"};
    static constexpr FieldName f64{"f64"};
    static constexpr FieldName flt{"flt"};
    static constexpr FieldName dbl{"dbl"};
    static constexpr FieldName flag{"flag"};
    static constexpr FieldName color{"color"};
    static constexpr FieldName name{"name"};
    static constexpr FieldName blob{"blob"};
    static constexpr FieldName nested{"nested"};
    static constexpr FieldName ints{"ints"};
    static constexpr FieldName fixeds{"fixeds"};
    static constexpr FieldName floats{"floats"};
    static constexpr FieldName longs{"longs"};
    static constexpr FieldName ulongs{"ulongs"};
    static constexpr FieldName fixed64s{"fixed64s"};
    static constexpr FieldName colors{"colors"};
    static constexpr FieldName names{"names"};
    static constexpr FieldName blobs{"blobs"};
    static constexpr FieldName children{"children"};
    static constexpr FieldName lateField{"lateField", "late_field"};
  };

  TestMessage() : colors_(kColorConverter) {}

  // Setters set the presence bit; getMutable* set it and lend the owned object.
  TestMessage& setI32(std::int32_t v) { return set(i32_, v, 0); }
  TestMessage& setU32(std::uint32_t v) { return set(u32_, v, 1); }
  TestMessage& setI64(std::int64_t v) { return set(i64_, v, 2); }
  TestMessage& setU64(std::uint64_t v) { return set(u64_, v, 3); }
  TestMessage& setS64(std::int64_t v) { return set(s64_, v, 4); }
  TestMessage& setF32(std::uint32_t v) { return set(f32_, v, 5); }
  TestMessage& setF64(std::uint64_t v) { return set(f64_, v, 6); }
  TestMessage& setFlt(float v) { return set(flt_, v, 7); }
  TestMessage& setDbl(double v) { return set(dbl_, v, 8); }
  TestMessage& setFlag(bool v) { return set(flag_, v, 9); }
  TestMessage& setColor(std::int32_t v) { return set(color_, v, 10); }
  TestMessage& setName(std::string_view v) {
    name_.copyFrom(v);
    return mark(11);
  }
  TestMessage& setBlob(std::span<const std::byte> v) {
    blob_.copyFrom(v);
    return mark(12);
  }
  Nested& getMutableNested() { return mark(13).nested_; }
  RepeatedInt& getMutableInts() { return mark(14).ints_; }
  RepeatedInt& getMutableFixeds() { return mark(15).fixeds_; }
  RepeatedFloat& getMutableFloats() { return mark(16).floats_; }
  RepeatedLong& getMutableLongs() { return mark(17).longs_; }
  RepeatedLong& getMutableUlongs() { return mark(18).ulongs_; }
  RepeatedLong& getMutableFixed64s() { return mark(19).fixed64s_; }
  RepeatedEnum& getMutableColors() { return mark(20).colors_; }
  RepeatedString& getMutableNames() { return mark(21).names_; }
  RepeatedBytes& getMutableBlobs() { return mark(22).blobs_; }
  RepeatedMessage<Nested>& getMutableChildren() { return mark(23).children_; }
  TestMessage& setLateField(std::int32_t v) { return set(late_, v, 24); }

  bool has(int bit) const { return (presenceBits_ >> bit) & 1; }
  std::int32_t getI32() const { return i32_; }
  std::uint32_t getU32() const { return u32_; }
  std::int64_t getI64() const { return i64_; }
  std::uint64_t getU64() const { return u64_; }
  std::int64_t getS64() const { return s64_; }
  std::uint32_t getF32() const { return f32_; }
  std::uint64_t getF64() const { return f64_; }
  float getFlt() const { return flt_; }
  double getDbl() const { return dbl_; }
  bool getFlag() const { return flag_; }
  std::int32_t getColor() const { return color_; }
  const Utf8String& getName() const { return name_; }
  const RepeatedByte& getBlob() const { return blob_; }
  const Nested& getNested() const { return nested_; }
  const RepeatedInt& getInts() const { return ints_; }
  const RepeatedInt& getFixeds() const { return fixeds_; }
  const RepeatedFloat& getFloats() const { return floats_; }
  const RepeatedLong& getLongs() const { return longs_; }
  const RepeatedLong& getUlongs() const { return ulongs_; }
  const RepeatedLong& getFixed64s() const { return fixed64s_; }
  const RepeatedEnum& getColors() const { return colors_; }
  const RepeatedString& getNames() const { return names_; }
  const RepeatedBytes& getBlobs() const { return blobs_; }
  const RepeatedMessage<Nested>& getChildren() const { return children_; }
  std::int32_t getLateField() const { return late_; }

  std::unique_ptr<ProtoMessage> clone() const override;
  bool equals(const ProtoMessage& other) const override;
  TestMessage& clear() override;
  TestMessage& clearQuick() override;
  std::int32_t computeSerializedSize() const override;
  TestMessage& copyFrom(const ProtoMessage& other) override;
  TestMessage& mergeFrom(ProtoSource& input) override;
  void writeTo(JsonSink& output) const override;
  void writeTo(ProtoSink& output) const override;

 private:
  template <class T, class V>
  TestMessage& set(T& slot, V value, int bit) {
    slot = value;
    return mark(bit);
  }
  TestMessage& mark(int bit) {
    presenceBits_ |= 1 << bit;
    return *this;
  }

  std::int32_t i32_ = 0;
  std::uint32_t u32_ = 0;
  std::int64_t i64_ = 0;
  std::uint64_t u64_ = 0;
  std::int64_t s64_ = 0;
  std::uint32_t f32_ = 0;
  std::uint64_t f64_ = 0;
  float flt_ = __builtin_nanf("");
  double dbl_ = 0;
  bool flag_ = false;
  std::int32_t color_ = 2;
  Utf8String name_;
  RepeatedByte blob_;
  Nested nested_;
  RepeatedInt ints_;
  RepeatedInt fixeds_;
  RepeatedFloat floats_;
  RepeatedLong longs_;
  RepeatedLong ulongs_;
  RepeatedLong fixed64s_;
  RepeatedEnum colors_;
  RepeatedString names_;
  RepeatedBytes blobs_;
  RepeatedMessage<Nested> children_;
  std::int32_t late_ = 0;
};

// Nests itself through a repeated field, for depth tests. No JSON output.
class Deep final : public ProtoMessage {
 public:
  RepeatedMessage<Deep>& getMutableChildren() {
    presenceBits_ |= 1;
    return children_;
  }
  const RepeatedMessage<Deep>& getChildren() const { return children_; }
  Deep& setDepth(std::int32_t v) {
    depth_ = v;
    presenceBits_ |= 2;
    return *this;
  }

  std::unique_ptr<ProtoMessage> clone() const override;
  bool equals(const ProtoMessage& other) const override;
  Deep& clear() override;
  std::int32_t computeSerializedSize() const override;
  Deep& copyFrom(const ProtoMessage& other) override;
  Deep& mergeFrom(ProtoSource& input) override;
  void writeTo(ProtoSink& output) const override;

 private:
  RepeatedMessage<Deep> children_;
  std::int32_t depth_ = 0;
};

}  // namespace vaxo::wirelet::test
