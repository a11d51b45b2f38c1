#include "test_message.hpp"

#include <bit>
#include <typeinfo>

namespace vaxo::wirelet::test {

const TableEnumConverter kColorConverter{kColors};

namespace {

bool sameFloat(float a, float b) { return ByteUtil::canonicalBits(a) == ByteUtil::canonicalBits(b); }
bool sameDouble(double a, double b) { return ByteUtil::canonicalBits(a) == ByteUtil::canonicalBits(b); }

// Size of a packed field: tag bytes, the varint of the body length, the body.
std::int32_t packedSize(std::int32_t tagSize, std::int32_t body) {
  return tagSize + ProtoSink::computeUInt32SizeNoTag(static_cast<std::uint32_t>(body)) + body;
}

// The two tag bytes of a field number from 16 on, as the sink's 16-bit write takes them.
constexpr std::uint16_t tag2(std::uint32_t tag) { return static_cast<std::uint16_t>(WireFormat::tagBytes(tag)); }

}  // namespace

// ---- Nested ----

std::unique_ptr<ProtoMessage> Nested::clone() const {
  auto copy = std::make_unique<Nested>();
  copy->copyFrom(*this);
  return copy;
}

bool Nested::equals(const ProtoMessage& other) const {
  if (&other == this) return true;
  if (typeid(other) != typeid(Nested)) return false;
  const auto& o = static_cast<const Nested&>(other);
  if (presenceBits_ != o.presenceBits_) return false;
  if ((presenceBits_ & 1) && value_ != o.value_) return false;
  if ((presenceBits_ & 2) && !(label_ == o.label_)) return false;
  return true;
}

Nested& Nested::clear() {
  if (presenceBits_ == 0) return *this;
  cachedSize_ = -1;
  presenceBits_ = 0;
  value_ = 0;
  label_.clear();
  return *this;
}

std::int32_t Nested::computeSerializedSize() const {
  std::int32_t size = 0;
  if (presenceBits_ & 1) size += 1 + ProtoSink::computeInt32SizeNoTag(value_);
  if (presenceBits_ & 2) size += 1 + ProtoSink::computeStringSizeNoTag(label_);
  return size;
}

Nested& Nested::copyFrom(const ProtoMessage& other) {
  const auto& o = dynamic_cast<const Nested&>(other);
  cachedSize_ = o.cachedSize_;
  if ((presenceBits_ | o.presenceBits_) == 0) return *this;
  presenceBits_ = o.presenceBits_;
  value_ = o.value_;
  label_.copyFrom(o.label_);
  return *this;
}

Nested& Nested::mergeFrom(ProtoSource& input) {
  std::int32_t tag = input.readTag();
  while (true) {
    switch (tag) {
      case 0:
        return *this;
      case 8:
        value_ = input.readInt32();
        presenceBits_ |= 1;
        tag = input.readTag();
        if (tag != 18) break;
        [[fallthrough]];
      case 18:
        input.readString(label_);
        presenceBits_ |= 2;
        tag = input.readTag();
        break;
      default:
        if (!input.skipField(tag)) return *this;
        tag = input.readTag();
        break;
    }
  }
}

void Nested::writeTo(JsonSink& output) const {
  output.beginObject();
  if (presenceBits_ & 1) output.writeInt32(FieldNames::value, value_);
  if (presenceBits_ & 2) output.writeString(FieldNames::label, label_);
  output.endObject();
}

void Nested::writeTo(ProtoSink& output) const {
  if (presenceBits_ & 1) {
    output.writeRawByte(8);
    output.writeInt32NoTag(value_);
  }
  if (presenceBits_ & 2) {
    output.writeRawByte(18);
    output.writeStringNoTag(label_);
  }
}

// ---- TestMessage ----

std::unique_ptr<ProtoMessage> TestMessage::clone() const {
  auto copy = std::make_unique<TestMessage>();
  copy->copyFrom(*this);
  return copy;
}

bool TestMessage::equals(const ProtoMessage& other) const {
  if (&other == this) return true;
  if (typeid(other) != typeid(TestMessage)) return false;
  const auto& o = static_cast<const TestMessage&>(other);
  if (presenceBits_ != o.presenceBits_) return false;
  return (!has(0) || i32_ == o.i32_) && (!has(1) || u32_ == o.u32_) && (!has(2) || i64_ == o.i64_) &&
         (!has(3) || u64_ == o.u64_) && (!has(4) || s64_ == o.s64_) && (!has(5) || f32_ == o.f32_) &&
         (!has(6) || f64_ == o.f64_) && (!has(7) || sameFloat(flt_, o.flt_)) && (!has(8) || sameDouble(dbl_, o.dbl_)) &&
         (!has(9) || flag_ == o.flag_) && (!has(10) || color_ == o.color_) && (!has(11) || name_ == o.name_) &&
         (!has(12) || blob_ == o.blob_) && (!has(13) || nested_ == o.nested_) && (!has(14) || ints_ == o.ints_) &&
         (!has(15) || fixeds_ == o.fixeds_) && (!has(16) || floats_ == o.floats_) &&
         (!has(17) || longs_ == o.longs_) && (!has(18) || ulongs_ == o.ulongs_) &&
         (!has(19) || fixed64s_ == o.fixed64s_) && (!has(20) || colors_ == o.colors_) &&
         (!has(21) || names_ == o.names_) && (!has(22) || blobs_ == o.blobs_) &&
         (!has(23) || children_ == o.children_) && (!has(24) || late_ == o.late_);
}

TestMessage& TestMessage::clear() {
  if (presenceBits_ == 0) return *this;
  cachedSize_ = -1;
  presenceBits_ = 0;
  i32_ = 0;
  u32_ = 0;
  i64_ = 0;
  u64_ = 0;
  s64_ = 0;
  f32_ = 0;
  f64_ = 0;
  flt_ = __builtin_nanf("");
  dbl_ = 0;
  flag_ = false;
  color_ = 2;
  name_.clear();
  blob_.clear();
  nested_.clear();
  ints_.clear();
  fixeds_.clear();
  floats_.clear();
  longs_.clear();
  ulongs_.clear();
  fixed64s_.clear();
  colors_.clear();
  names_.clear();
  blobs_.clear();
  children_.clear();
  late_ = 0;
  return *this;
}

TestMessage& TestMessage::clearQuick() {
  if (presenceBits_ == 0) return *this;
  cachedSize_ = -1;
  presenceBits_ = 0;
  name_.clear();
  blob_.clear();
  nested_.clearQuick();
  ints_.clear();
  fixeds_.clear();
  floats_.clear();
  longs_.clear();
  ulongs_.clear();
  fixed64s_.clear();
  colors_.clear();
  names_.clear();
  blobs_.clear();
  children_.clearQuick();
  return *this;
}

std::int32_t TestMessage::computeSerializedSize() const {
  using S = ProtoSink;
  std::int32_t size = 0;
  if (has(0)) size += 1 + S::computeInt32SizeNoTag(i32_);
  if (has(1)) size += 1 + S::computeUInt32SizeNoTag(u32_);
  if (has(2)) size += 1 + S::computeInt64SizeNoTag(i64_);
  if (has(3)) size += 1 + S::computeUInt64SizeNoTag(u64_);
  if (has(4)) size += 1 + S::computeSInt64SizeNoTag(s64_);
  if (has(5)) size += 5;
  if (has(6)) size += 9;
  if (has(7)) size += 5;
  if (has(8)) size += 9;
  if (has(9)) size += 2;
  if (has(10)) size += 1 + S::computeEnumSizeNoTag(color_);
  if (has(11)) size += 1 + S::computeStringSizeNoTag(name_);
  if (has(12)) size += 1 + S::computeBytesSizeNoTag(blob_);
  if (has(13)) size += 1 + S::computeMessageSizeNoTag(nested_);
  if (has(14)) size += packedSize(1, S::computeRepeatedInt32SizeNoTag(ints_));
  if (has(15)) size += packedSize(2, 4 * fixeds_.length());
  if (has(16)) size += packedSize(2, 4 * floats_.length());
  if (has(17)) size += 2 * longs_.length() + S::computeRepeatedInt64SizeNoTag(longs_);
  if (has(18)) size += packedSize(2, S::computeRepeatedUInt64SizeNoTag(ulongs_));
  if (has(19)) size += packedSize(2, 8 * fixed64s_.length());
  if (has(20)) size += 2 * colors_.length() + S::computeRepeatedEnumSizeNoTag(colors_);
  if (has(21)) size += 2 * names_.length() + S::computeRepeatedStringSizeNoTag(names_);
  if (has(22)) size += 2 * blobs_.length() + S::computeRepeatedBytesSizeNoTag(blobs_);
  if (has(23)) size += 2 * children_.length() + S::computeRepeatedMessageSizeNoTag(children_);
  if (has(24)) size += 2 + S::computeInt32SizeNoTag(late_);
  return size;
}

TestMessage& TestMessage::copyFrom(const ProtoMessage& other) {
  const auto& o = dynamic_cast<const TestMessage&>(other);
  cachedSize_ = o.cachedSize_;
  if ((presenceBits_ | o.presenceBits_) == 0) return *this;
  presenceBits_ = o.presenceBits_;
  i32_ = o.i32_;
  u32_ = o.u32_;
  i64_ = o.i64_;
  u64_ = o.u64_;
  s64_ = o.s64_;
  f32_ = o.f32_;
  f64_ = o.f64_;
  flt_ = o.flt_;
  dbl_ = o.dbl_;
  flag_ = o.flag_;
  color_ = o.color_;
  name_.copyFrom(o.name_);
  blob_.copyFrom(o.blob_);
  nested_.copyFrom(o.nested_);
  ints_.copyFrom(o.ints_);
  fixeds_.copyFrom(o.fixeds_);
  floats_.copyFrom(o.floats_);
  longs_.copyFrom(o.longs_);
  ulongs_.copyFrom(o.ulongs_);
  fixed64s_.copyFrom(o.fixed64s_);
  colors_.copyFrom(o.colors_);
  names_.copyFrom(o.names_);
  blobs_.copyFrom(o.blobs_);
  children_.copyFrom(o.children_);
  late_ = o.late_;
  return *this;
}

TestMessage& TestMessage::mergeFrom(ProtoSource& input) {
  std::int32_t tag = input.readTag();
  while (true) {
    switch (tag) {
      case 0:
        return *this;
      case 8:
        i32_ = input.readInt32();
        mark(0);
        tag = input.readTag();
        break;
      case 16:
        u32_ = input.readUInt32();
        mark(1);
        tag = input.readTag();
        break;
      case 24:
        i64_ = input.readInt64();
        mark(2);
        tag = input.readTag();
        break;
      case 32:
        u64_ = input.readUInt64();
        mark(3);
        tag = input.readTag();
        break;
      case 40:
        s64_ = input.readSInt64();
        mark(4);
        tag = input.readTag();
        break;
      case 53:
        f32_ = input.readFixed32();
        mark(5);
        tag = input.readTag();
        break;
      case 57:
        f64_ = input.readFixed64();
        mark(6);
        tag = input.readTag();
        break;
      case 69:
        flt_ = input.readFloat();
        mark(7);
        tag = input.readTag();
        break;
      case 73:
        dbl_ = input.readDouble();
        mark(8);
        tag = input.readTag();
        break;
      case 80:
        flag_ = input.readBool();
        mark(9);
        tag = input.readTag();
        break;
      case 88: {
        const std::int32_t number = input.readEnum();
        if (kColorConverter.forNumber(number) != nullptr) {
          color_ = number;
          mark(10);
        }
        tag = input.readTag();
        break;
      }
      case 98:
        input.readString(name_);
        mark(11);
        tag = input.readTag();
        break;
      case 106:
        input.readBytes(blob_);
        mark(12);
        tag = input.readTag();
        break;
      case 114:
        input.readMessage(nested_);
        mark(13);
        tag = input.readTag();
        break;
      case 122:
        input.readPackedInt32(ints_);
        mark(14);
        tag = input.readTag();
        break;
      case 120:
        tag = input.readRepeatedInt32(ints_, tag);
        mark(14);
        break;
      case 130:
        input.readPackedFixed32(fixeds_);
        mark(15);
        tag = input.readTag();
        break;
      case 133:
        tag = input.readRepeatedFixed32(fixeds_, tag);
        mark(15);
        break;
      case 138:
        input.readPackedFloat(floats_);
        mark(16);
        tag = input.readTag();
        break;
      case 141:
        tag = input.readRepeatedFloat(floats_, tag);
        mark(16);
        break;
      case 144:
        tag = input.readRepeatedInt64(longs_, tag);
        mark(17);
        break;
      case 146:
        input.readPackedInt64(longs_);
        mark(17);
        tag = input.readTag();
        break;
      case 154:
        input.readPackedUInt64(ulongs_);
        mark(18);
        tag = input.readTag();
        break;
      case 152:
        tag = input.readRepeatedUInt64(ulongs_, tag);
        mark(18);
        break;
      case 162:
        input.readPackedFixed64(fixed64s_);
        mark(19);
        tag = input.readTag();
        break;
      case 161:
        tag = input.readRepeatedFixed64(fixed64s_, tag);
        mark(19);
        break;
      case 168:
        tag = input.readRepeatedEnum(colors_, tag);
        mark(20);
        break;
      case 170:
        input.readPackedEnum(colors_);
        mark(20);
        tag = input.readTag();
        break;
      case 178:
        tag = input.readRepeatedString(names_, tag);
        mark(21);
        break;
      case 186:
        tag = input.readRepeatedBytes(blobs_, tag);
        mark(22);
        break;
      case 194:
        tag = input.readRepeatedMessage(children_, tag);
        mark(23);
        break;
      case 800:
        late_ = input.readInt32();
        mark(24);
        tag = input.readTag();
        break;
      default:
        if (!input.skipField(tag)) return *this;
        tag = input.readTag();
        break;
    }
  }
}

void TestMessage::writeTo(JsonSink& output) const {
  using N = FieldNames;
  output.beginObject();
  if (has(0)) output.writeInt32(N::i32, i32_);
  if (has(1)) output.writeUInt32(N::u32, u32_);
  if (has(2)) output.writeInt64(N::i64, i64_);
  if (has(3)) output.writeUInt64(N::u64, u64_);
  if (has(4)) output.writeSInt64(N::s64, s64_);
  if (has(5)) output.writeFixed32(N::f32, f32_);
  if (has(6)) output.writeFixed64(N::f64, f64_);
  if (has(7)) output.writeFloat(N::flt, flt_);
  if (has(8)) output.writeDouble(N::dbl, dbl_);
  if (has(9)) output.writeBool(N::flag, flag_);
  if (has(10)) output.writeEnum(N::color, color_, kColorConverter);
  if (has(11)) output.writeString(N::name, name_);
  if (has(12)) output.writeBytes(N::blob, blob_);
  if (has(13)) output.writeMessage(N::nested, nested_);
  if (has(14)) output.writeRepeatedInt32(N::ints, ints_);
  if (has(15)) output.writeRepeatedFixed32(N::fixeds, fixeds_);
  if (has(16)) output.writeRepeatedFloat(N::floats, floats_);
  if (has(17)) output.writeRepeatedInt64(N::longs, longs_);
  if (has(18)) output.writeRepeatedUInt64(N::ulongs, ulongs_);
  if (has(19)) output.writeRepeatedFixed64(N::fixed64s, fixed64s_);
  if (has(20)) output.writeRepeatedEnum(N::colors, colors_);
  if (has(21)) output.writeRepeatedString(N::names, names_);
  if (has(22)) output.writeRepeatedBytes(N::blobs, blobs_);
  if (has(23)) output.writeRepeatedMessage(N::children, children_);
  if (has(24)) output.writeInt32(N::lateField, late_);
  output.endObject();
}

void TestMessage::writeTo(ProtoSink& output) const {
  if (has(0)) {
    output.writeRawByte(8);
    output.writeInt32NoTag(i32_);
  }
  if (has(1)) {
    output.writeRawByte(16);
    output.writeUInt32NoTag(u32_);
  }
  if (has(2)) {
    output.writeRawByte(24);
    output.writeInt64NoTag(i64_);
  }
  if (has(3)) {
    output.writeRawByte(32);
    output.writeUInt64NoTag(u64_);
  }
  if (has(4)) {
    output.writeRawByte(40);
    output.writeSInt64NoTag(s64_);
  }
  if (has(5)) {
    output.writeRawByte(53);
    output.writeFixed32NoTag(f32_);
  }
  if (has(6)) {
    output.writeRawByte(57);
    output.writeFixed64NoTag(f64_);
  }
  if (has(7)) {
    output.writeRawByte(69);
    output.writeFloatNoTag(flt_);
  }
  if (has(8)) {
    output.writeRawByte(73);
    output.writeDoubleNoTag(dbl_);
  }
  if (has(9)) {
    output.writeRawByte(80);
    output.writeBoolNoTag(flag_);
  }
  if (has(10)) {
    output.writeRawByte(88);
    output.writeEnumNoTag(color_);
  }
  if (has(11)) {
    output.writeRawByte(98);
    output.writeStringNoTag(name_);
  }
  if (has(12)) {
    output.writeRawByte(106);
    output.writeBytesNoTag(blob_);
  }
  if (has(13)) {
    output.writeRawByte(114);
    output.writeMessageNoTag(nested_);
  }
  if (has(14)) {
    output.writeRawByte(122);
    output.writePackedInt32NoTag(ints_);
  }
  if (has(15)) {
    output.writeRawLittleEndian16(tag2(130));
    output.writePackedFixed32NoTag(fixeds_);
  }
  if (has(16)) {
    output.writeRawLittleEndian16(tag2(138));
    output.writePackedFloatNoTag(floats_);
  }
  if (has(17)) {
    for (std::int64_t v : longs_.values()) {
      output.writeRawLittleEndian16(tag2(144));
      output.writeInt64NoTag(v);
    }
  }
  if (has(18)) {
    output.writeRawLittleEndian16(tag2(154));
    output.writePackedUInt64NoTag(ulongs_);
  }
  if (has(19)) {
    output.writeRawLittleEndian16(tag2(162));
    output.writePackedFixed64NoTag(fixed64s_);
  }
  if (has(20)) {
    for (std::int32_t v : colors_.values()) {
      output.writeRawLittleEndian16(tag2(168));
      output.writeEnumNoTag(v);
    }
  }
  if (has(21)) {
    for (const Utf8String& v : names_) {
      output.writeRawLittleEndian16(tag2(178));
      output.writeStringNoTag(v);
    }
  }
  if (has(22)) {
    for (const RepeatedByte& v : blobs_) {
      output.writeRawLittleEndian16(tag2(186));
      output.writeBytesNoTag(v);
    }
  }
  if (has(23)) {
    for (const Nested& v : children_) {
      output.writeRawLittleEndian16(tag2(194));
      output.writeMessageNoTag(v);
    }
  }
  if (has(24)) {
    output.writeRawLittleEndian16(tag2(800));
    output.writeInt32NoTag(late_);
  }
}

// ---- Deep ----

std::unique_ptr<ProtoMessage> Deep::clone() const {
  auto copy = std::make_unique<Deep>();
  copy->copyFrom(*this);
  return copy;
}

bool Deep::equals(const ProtoMessage& other) const {
  if (&other == this) return true;
  if (typeid(other) != typeid(Deep)) return false;
  const auto& o = static_cast<const Deep&>(other);
  return presenceBits_ == o.presenceBits_ && (!(presenceBits_ & 1) || children_ == o.children_) &&
         (!(presenceBits_ & 2) || depth_ == o.depth_);
}

Deep& Deep::clear() {
  if (presenceBits_ == 0) return *this;
  cachedSize_ = -1;
  presenceBits_ = 0;
  children_.clear();
  depth_ = 0;
  return *this;
}

std::int32_t Deep::computeSerializedSize() const {
  std::int32_t size = 0;
  if (presenceBits_ & 1) size += children_.length() + ProtoSink::computeRepeatedMessageSizeNoTag(children_);
  if (presenceBits_ & 2) size += 1 + ProtoSink::computeInt32SizeNoTag(depth_);
  return size;
}

Deep& Deep::copyFrom(const ProtoMessage& other) {
  const auto& o = dynamic_cast<const Deep&>(other);
  cachedSize_ = o.cachedSize_;
  if ((presenceBits_ | o.presenceBits_) == 0) return *this;
  presenceBits_ = o.presenceBits_;
  children_.copyFrom(o.children_);
  depth_ = o.depth_;
  return *this;
}

Deep& Deep::mergeFrom(ProtoSource& input) {
  std::int32_t tag = input.readTag();
  while (true) {
    switch (tag) {
      case 0:
        return *this;
      case 10:
        tag = input.readRepeatedMessage(children_, tag);
        presenceBits_ |= 1;
        break;
      case 16:
        depth_ = input.readInt32();
        presenceBits_ |= 2;
        tag = input.readTag();
        break;
      default:
        if (!input.skipField(tag)) return *this;
        tag = input.readTag();
        break;
    }
  }
}

void Deep::writeTo(ProtoSink& output) const {
  if (presenceBits_ & 1) {
    for (const Deep& child : children_) {
      output.writeRawByte(10);
      output.writeMessageNoTag(child);
    }
  }
  if (presenceBits_ & 2) {
    output.writeRawByte(16);
    output.writeInt32NoTag(depth_);
  }
}

}  // namespace vaxo::wirelet::test
