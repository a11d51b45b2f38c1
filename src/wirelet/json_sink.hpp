#pragma once
// The JSON writer through which every message prints itself: one object per
// message holding its present fields in presence order under their JSON keys.
//
// The sink owns a growable UTF-8 buffer and the layout: compact (no white
// space) or pretty (one key per line, two spaces of indentation per open
// object, one space after each colon and after each comma inside arrays).
// Every value is written with a trailing separator at once; the separator is
// taken back (the buffer's length lowered) when the enclosing object or array
// closes, so nothing is ever moved or looked ahead. Integers and 64-bit
// values are bare numbers, unsigned fields print unsigned; enums are their
// constant's quoted name or the bare number; bytes are quoted Base64; floats
// follow the process-wide float style (JsonEncoding); NaN and the
// infinities are quoted strings. The text is always well-formed UTF-8.
//
// A sink belongs to one thread at a time; after a complete top-level message
// its counters are back at 0, so clear() and writing again gives the next
// message alone (the log printer writes one compact line per record this way).
//
//   JsonSink sink = JsonSink::newPrettyInstance();
//   sink.writeMessageSilent(message);
//   std::string text = sink.toString();

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "wirelet/field_name.hpp"
#include "wirelet/json_encoding.hpp"
#include "wirelet/proto_enum.hpp"
#include "wirelet/proto_message.hpp"
#include "wirelet/repeated_field.hpp"
#include "wirelet/repeated_object.hpp"
#include "wirelet/utf8_string.hpp"

namespace vaxo::wirelet {

class JsonSink {
 public:
  // A compact sink with the process's float encoder.
  static JsonSink newInstance() { return JsonSink(false, JsonEncoding::getFloatEncoder()); }
  // A pretty sink with the process's float encoder.
  static JsonSink newPrettyInstance() { return JsonSink(true, JsonEncoding::getFloatEncoder()); }

  JsonSink(bool pretty, std::shared_ptr<JsonEncoding::FloatEncoder> floatEncoder) noexcept
      : pretty_(pretty), floatEncoder_(std::move(floatEncoder)) {}
  JsonSink(const JsonSink&) = delete;
  JsonSink& operator=(const JsonSink&) = delete;

  bool isPretty() const noexcept { return pretty_; }

  // ---- whole messages ----
  // The message's object, no key before and no separator after.
  JsonSink& writeMessage(const ProtoMessage& message) {
    message.writeTo(*this);
    return *this;
  }
  // The same; an I/O error while the message writes itself becomes
  // std::runtime_error "silent write should not have errors" with it nested.
  JsonSink& writeMessageSilent(const ProtoMessage& message);

  // ---- single-value fields: the key, then the value ----
  JsonSink& writeBool(const FieldName& name, bool value);
  JsonSink& writeInt32(const FieldName& name, std::int32_t value);
  JsonSink& writeUInt32(const FieldName& name, std::uint32_t value);
  JsonSink& writeFixed32(const FieldName& name, std::uint32_t value) { return writeUInt32(name, value); }
  JsonSink& writeInt64(const FieldName& name, std::int64_t value);
  JsonSink& writeUInt64(const FieldName& name, std::uint64_t value);
  JsonSink& writeFixed64(const FieldName& name, std::uint64_t value) { return writeUInt64(name, value); }
  JsonSink& writeSInt32(const FieldName& name, std::int32_t value) { return writeInt32(name, value); }
  JsonSink& writeSInt64(const FieldName& name, std::int64_t value) { return writeInt64(name, value); }
  JsonSink& writeFloat(const FieldName& name, float value);
  JsonSink& writeDouble(const FieldName& name, double value);
  JsonSink& writeString(const FieldName& name, const Utf8String& value);
  JsonSink& writeBytes(const FieldName& name, const RepeatedByte& value);
  JsonSink& writeEnum(const FieldName& name, std::int32_t number, const EnumConverter& converter);
  JsonSink& writeMessage(const FieldName& name, const ProtoMessage& message);
  // The value of one enum field or element: the quoted constant name, or the bare number.
  JsonSink& writeEnumValue(std::int32_t number, const EnumConverter& converter);

  // ---- repeated fields: the key, then an array of the first length values ----
  JsonSink& writeRepeatedInt32(const FieldName& name, const RepeatedInt& values);
  JsonSink& writeRepeatedUInt32(const FieldName& name, const RepeatedInt& values);
  JsonSink& writeRepeatedFixed32(const FieldName& name, const RepeatedInt& values) {
    return writeRepeatedUInt32(name, values);
  }
  JsonSink& writeRepeatedInt64(const FieldName& name, const RepeatedLong& values);
  JsonSink& writeRepeatedUInt64(const FieldName& name, const RepeatedLong& values);
  JsonSink& writeRepeatedFixed64(const FieldName& name, const RepeatedLong& values) {
    return writeRepeatedUInt64(name, values);
  }
  JsonSink& writeRepeatedFloat(const FieldName& name, const RepeatedFloat& values);
  JsonSink& writeRepeatedDouble(const FieldName& name, const RepeatedDouble& values);
  JsonSink& writeRepeatedEnum(const FieldName& name, const RepeatedEnum& values);
  JsonSink& writeRepeatedString(const FieldName& name, const RepeatedString& values);
  JsonSink& writeRepeatedBytes(const FieldName& name, const RepeatedBytes& values);
  template <class T>
  JsonSink& writeRepeatedMessage(const FieldName& name, const RepeatedMessage<T>& values) {
    writeFieldName(name);
    beginArray();
    for (const T& element : values) writeMessageValue(element);
    endArray();
    return *this;
  }

  // ---- layout and value primitives ----
  void beginObject();
  JsonSink& endObject();
  void beginArray();
  void endArray();
  // The pretty line break and indentation, "key": and the pretty space.
  void writeFieldName(const FieldName& name);
  // The separator: a comma, and in pretty layout a space.
  void writeMore();
  void writeNumber(std::int32_t value);
  void writeNumber(std::int64_t value);
  void writeNumber(std::uint32_t value);
  void writeNumber(std::uint64_t value);
  void writeNumber(float value);
  void writeNumber(double value);
  void writeBoolean(bool value);
  void writeString(const Utf8String& value);
  void writeString(std::string_view text);
  void writeBinary(const RepeatedByte& value);
  void writeMessageValue(const ProtoMessage& message);

  // Empties the output; the layout state is left as it is.
  void clear() noexcept { outputBuffer_.clear(); }
  // The text written so far.
  std::string toString() const;
  // The UTF-8 bytes written so far.
  const RepeatedByte& getBuffer() const noexcept { return outputBuffer_; }

 private:
  void writeNewline();
  void dropPendingSeparator();
  void put(char c);

  // UTF-8 bytes of the JSON text.
  RepeatedByte outputBuffer_;
  bool pretty_;
  // Writes float and double values; shared only when stateless.
  std::shared_ptr<JsonEncoding::FloatEncoder> floatEncoder_;
  // Objects open (arrays do not count).
  std::int32_t indentLevel_ = 0;
  // Length of the comma that ends the output, taken back at a close.
  std::int32_t pendingComma_ = 0;
  // Length of the space that ends the output, taken back at a key or a close.
  std::int32_t pendingSpace_ = 0;
};

}  // namespace vaxo::wirelet
