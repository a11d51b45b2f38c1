/*
 * Appends fields to outputBuffer_ as a key from writeFieldName, then a value primitive that ends
 * in writeMore. pendingComma_ and pendingSpace_ describe the last bytes of the buffer, and the
 * next key or close cuts the buffer by them, so text must be added only through methods that keep
 * them true. endArray adds the separator after itself; endObject does not, because a top-level
 * message ends bare, and writeMessageValue adds it for a nested one. Callers must alternate keys
 * and values inside an object and pair each begin with its end; nothing here checks this.
 */
#include "wirelet/json_sink.hpp"

#include <cstring>
#include <stdexcept>

#include "wirelet/number_encoding.hpp"
#include "wirelet/proto_errors.hpp"
#include "wirelet/string_encoding.hpp"
#include "wirelet/utf8.hpp"

namespace vaxo::wirelet {

// Only IoError is wrapped; other exceptions pass through unchanged. After a failure the text and
// the open indentation level stay as they were at that point.
JsonSink& JsonSink::writeMessageSilent(const ProtoMessage& message) {
  try {
    message.writeTo(*this);
  } catch (const vaxo::util::IoError&) {
    std::throw_with_nested(std::runtime_error("silent write should not have errors"));
  }
  return *this;
}

// ---- layout ----

void JsonSink::put(char c) { outputBuffer_.add(static_cast<std::int8_t>(c)); }

// Lowers the length by 0, 1 or 2 bytes: the pretty text [1, 2, loses both its comma and its space.
// The counters are zeroed so that a second close in a row cuts nothing more.
void JsonSink::dropPendingSeparator() {
  outputBuffer_.setLength(outputBuffer_.length() - pendingComma_ - pendingSpace_);
  pendingComma_ = 0;
  pendingSpace_ = 0;
}

// Both counters can still be 1 here, since a key leaves the comma count of the field before it. In
// {"a":1,"b":{ an unreset pendingComma_ would make the close of an empty inner object cut off its
// own brace.
void JsonSink::beginObject() {
  put('{');
  ++indentLevel_;
  pendingComma_ = 0;
  pendingSpace_ = 0;
}

JsonSink& JsonSink::endObject() {
  dropPendingSeparator();
  // The level drops before the line break, so the closing brace lines up with the line that opened
  // the object. In pretty layout an empty object therefore still spans two lines.
  --indentLevel_;
  if (pretty_) writeNewline();
  put('}');
  return *this;
}

void JsonSink::beginArray() {
  put('[');
  pendingComma_ = 0;
  pendingSpace_ = 0;
}

// The array's own separator follows the bracket, after the last element's has been taken back:
// [1,2, becomes [1,2], with the new comma pending.
void JsonSink::endArray() {
  dropPendingSeparator();
  put(']');
  writeMore();
}

// Takes back only the space after the previous comma, so that a pretty line does not end in one;
// the comma itself stays. The key is copied byte for byte without escaping. The key id takes 2 + 3
// bytes: quotes at 0 and 3, the colon at 4. The space after the colon is counted as pending, but
// the value that follows resets or replaces that count.
void JsonSink::writeFieldName(const FieldName& name) {
  outputBuffer_.setLength(outputBuffer_.length() - pendingSpace_);
  if (pretty_) writeNewline();
  const std::string_view key = name.getJsonName();
  const auto size = static_cast<std::int32_t>(key.size());
  const std::int32_t start = outputBuffer_.addLength(size + 3);  // may move the storage
  std::int8_t* at = outputBuffer_.array() + start;
  at[0] = '"';
  std::memcpy(at + 1, key.data(), key.size());
  at[size + 1] = '"';
  at[size + 2] = ':';
  if (pretty_) {
    put(' ');
    pendingSpace_ = 1;
  } else {
    pendingSpace_ = 0;
  }
}

void JsonSink::writeMore() {
  put(',');
  pendingComma_ = 1;
  if (pretty_) {
    put(' ');
    pendingSpace_ = 1;
  } else {
    pendingSpace_ = 0;
  }
}

void JsonSink::writeNewline() {
  const std::int32_t spaces = 2 * indentLevel_;
  const std::int32_t start = outputBuffer_.addLength(spaces + 1);  // may move the storage
  std::int8_t* at = outputBuffer_.array() + start;
  at[0] = '\n';
  std::memset(at + 1, ' ', static_cast<std::size_t>(spaces));
}

// ---- values ----

void JsonSink::writeNumber(std::int32_t value) {
  NumberEncoding::writeInt(value, outputBuffer_);
  writeMore();
}
void JsonSink::writeNumber(std::int64_t value) {
  NumberEncoding::writeLong(value, outputBuffer_);
  writeMore();
}
void JsonSink::writeNumber(std::uint32_t value) {
  NumberEncoding::writeUnsignedInt(value, outputBuffer_);
  writeMore();
}
void JsonSink::writeNumber(std::uint64_t value) {
  NumberEncoding::writeUnsignedLong(value, outputBuffer_);
  writeMore();
}
// Has its own overload because a float's shortest digits differ from those of the widened double:
// 0.1f would otherwise print as 0.10000000149011612 in the minimal style.
void JsonSink::writeNumber(float value) {
  floatEncoder_->writeFloat(value, outputBuffer_);
  writeMore();
}
void JsonSink::writeNumber(double value) {
  floatEncoder_->writeDouble(value, outputBuffer_);
  writeMore();
}
void JsonSink::writeBoolean(bool value) {
  BooleanEncoding::writeBoolean(value, outputBuffer_);
  writeMore();
}
void JsonSink::writeString(const Utf8String& value) {
  StringEncoding::writeQuotedUtf8(value, outputBuffer_);
  writeMore();
}
void JsonSink::writeString(std::string_view text) {
  StringEncoding::writeQuotedUtf8(text, outputBuffer_);
  writeMore();
}
void JsonSink::writeBinary(const RepeatedByte& value) {
  Base64Encoding::writeQuotedBase64(value.asBytes(), outputBuffer_);
  writeMore();
}
void JsonSink::writeMessageValue(const ProtoMessage& message) {
  message.writeTo(*this);
  writeMore();
}

std::string JsonSink::toString() const {
  std::string text;
  DefaultUtf8Decoder::instance().decode(outputBuffer_.asBytes(), text);
  return text;
}

// ---- field writers ----

JsonSink& JsonSink::writeBool(const FieldName& name, bool value) {
  writeFieldName(name);
  writeBoolean(value);
  return *this;
}
JsonSink& JsonSink::writeInt32(const FieldName& name, std::int32_t value) {
  writeFieldName(name);
  writeNumber(value);
  return *this;
}
JsonSink& JsonSink::writeUInt32(const FieldName& name, std::uint32_t value) {
  writeFieldName(name);
  writeNumber(value);
  return *this;
}
JsonSink& JsonSink::writeInt64(const FieldName& name, std::int64_t value) {
  writeFieldName(name);
  writeNumber(value);
  return *this;
}
JsonSink& JsonSink::writeUInt64(const FieldName& name, std::uint64_t value) {
  writeFieldName(name);
  writeNumber(value);
  return *this;
}
JsonSink& JsonSink::writeFloat(const FieldName& name, float value) {
  writeFieldName(name);
  writeNumber(value);
  return *this;
}
JsonSink& JsonSink::writeDouble(const FieldName& name, double value) {
  writeFieldName(name);
  writeNumber(value);
  return *this;
}
JsonSink& JsonSink::writeString(const FieldName& name, const Utf8String& value) {
  writeFieldName(name);
  writeString(value);
  return *this;
}
JsonSink& JsonSink::writeBytes(const FieldName& name, const RepeatedByte& value) {
  writeFieldName(name);
  writeBinary(value);
  return *this;
}
JsonSink& JsonSink::writeEnum(const FieldName& name, std::int32_t number, const EnumConverter& converter) {
  writeFieldName(name);
  return writeEnumValue(number, converter);
}
JsonSink& JsonSink::writeMessage(const FieldName& name, const ProtoMessage& message) {
  writeFieldName(name);
  writeMessageValue(message);
  return *this;
}
JsonSink& JsonSink::writeEnumValue(std::int32_t number, const EnumConverter& converter) {
  // A number without a constant is no error: it is printed bare, so the value survives in the
  // text.
  const ProtoEnum* constant = converter.forNumber(number);
  if (constant == nullptr) {
    writeNumber(number);
  } else {
    writeString(constant->getName());
  }
  return *this;
}

namespace {

// key, [, each element through write, ]
template <class Values, class Write>
JsonSink& writeArray(JsonSink& sink, const FieldName& name, const Values& values, Write write) {
  sink.writeFieldName(name);
  sink.beginArray();
  // Copies each element, which is cheap for numbers; strings and bytes loop by reference in their
  // own methods instead. An empty list gives [].
  for (auto value : values) write(value);
  sink.endArray();
  return sink;
}

}  // namespace

JsonSink& JsonSink::writeRepeatedInt32(const FieldName& name, const RepeatedInt& values) {
  return writeArray(*this, name, values.values(), [this](std::int32_t v) { writeNumber(v); });
}
JsonSink& JsonSink::writeRepeatedUInt32(const FieldName& name, const RepeatedInt& values) {
  // The cast selects the unsigned overload, so a stored -1 prints as 4294967295.
  return writeArray(*this, name, values.values(), [this](std::int32_t v) { writeNumber(static_cast<std::uint32_t>(v)); });
}
JsonSink& JsonSink::writeRepeatedInt64(const FieldName& name, const RepeatedLong& values) {
  return writeArray(*this, name, values.values(), [this](std::int64_t v) { writeNumber(v); });
}
JsonSink& JsonSink::writeRepeatedUInt64(const FieldName& name, const RepeatedLong& values) {
  // As for 32 bits, the cast reads the stored bits as unsigned: -1 prints as 18446744073709551615.
  return writeArray(*this, name, values.values(), [this](std::int64_t v) { writeNumber(static_cast<std::uint64_t>(v)); });
}
JsonSink& JsonSink::writeRepeatedFloat(const FieldName& name, const RepeatedFloat& values) {
  return writeArray(*this, name, values.values(), [this](float v) { writeNumber(v); });
}
JsonSink& JsonSink::writeRepeatedDouble(const FieldName& name, const RepeatedDouble& values) {
  return writeArray(*this, name, values.values(), [this](double v) { writeNumber(v); });
}
JsonSink& JsonSink::writeRepeatedEnum(const FieldName& name, const RepeatedEnum& values) {
  const EnumConverter& converter = values.converter();
  return writeArray(*this, name, values.values(), [this, &converter](std::int32_t v) { writeEnumValue(v, converter); });
}
JsonSink& JsonSink::writeRepeatedString(const FieldName& name, const RepeatedString& values) {
  writeFieldName(name);
  beginArray();
  for (const Utf8String& element : values) writeString(element);
  endArray();
  return *this;
}
JsonSink& JsonSink::writeRepeatedBytes(const FieldName& name, const RepeatedBytes& values) {
  writeFieldName(name);
  beginArray();
  for (const RepeatedByte& element : values) writeBinary(element);
  endArray();
  return *this;
}

}  // namespace vaxo::wirelet
