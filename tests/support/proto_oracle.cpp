/*
 * Builds a descriptor pool from schema files on disk, then creates, fills, parses and compares
 * messages through reflection alone. The constructor imports the schemas and sets a dynamic
 * message factory over the pool; parse, parseJson and random each start from an empty message made
 * by newMessage. Filler walks a type's fields recursively with one seeded generator. Comparison
 * alternates between compare, which walks fields, and compareValue, which takes one value; equals
 * and equalsAsJson first set the per-thread zeroSignCounts that both recursions rely on. Messages
 * borrow their descriptors from the oracle, so it must outlive them.
 */
#include "proto_oracle.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/json_util.h>

#include <array>
#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>

#include "wirelet/proto_message.hpp"

namespace vaxo::testing {

namespace pb = google::protobuf;

// Gathers the importer's complaints as file:line:column text, so that the constructor can put them
// into its exception when an import returns null.
class ProtoOracle::Errors final : public pb::compiler::MultiFileErrorCollector {
 public:
  void AddError(const std::string& filename, int line, int column, const std::string& message) override {
    text += filename + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message + "\n";
  }
  std::string text;
};

ProtoOracle::ProtoOracle() : ProtoOracle(VAXO_PROTO_ROOT) {}

// The importer keeps raw pointers to the source tree and the error collector, and the factory
// works on the importer's pool. Hence the order of construction here, which the members'
// declaration order mirrors for destruction.
ProtoOracle::ProtoOracle(const std::string& protoRoot)
    : errors_(std::make_unique<Errors>()), sourceTree_(std::make_unique<pb::compiler::DiskSourceTree>()) {
  // Both directories are mapped to the virtual root, and the earlier mapping wins: a file present
  // in both is read from protoRoot.
  sourceTree_->MapPath("", protoRoot);
  sourceTree_->MapPath("", VAXO_PROTOBUF_INCLUDE);
  importer_ = std::make_unique<pb::compiler::Importer>(sourceTree_.get(), errors_.get());
  // A sorted set makes the import order, and with it the first error reported, independent of the
  // order in which the directory iterator yields files.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(protoRoot)) {
    if (entry.is_regular_file() && entry.path().extension() == ".proto") {
      // The name must be spelled as import statements spell it, relative to the root with forward
      // slashes. Under another spelling the pool would take the same file for a second one and
      // find its symbols defined twice.
      files.insert(std::filesystem::relative(entry.path(), protoRoot).generic_string());
    }
  }
  for (const std::string& file : files) {
    if (importer_->Import(file) == nullptr) throw std::runtime_error("schema does not load: " + errors_->text);
  }
  factory_ = std::make_unique<pb::DynamicMessageFactory>(importer_->pool());
}

// Defined here because Errors is incomplete in the header, and unique_ptr needs the whole type to
// delete it.
ProtoOracle::~ProtoOracle() = default;

const pb::Descriptor& ProtoOracle::descriptor(std::string_view fullName) const {
  const pb::Descriptor* type = importer_->pool()->FindMessageTypeByName(std::string(fullName));
  if (type == nullptr) {
    // Recorded as a test failure before the throw, so the test fails even if a caller catches the
    // exception.
    ADD_FAILURE() << "no message type " << fullName;
    throw std::runtime_error("no message type " + std::string(fullName));
  }
  return *type;
}

std::unique_ptr<pb::Message> ProtoOracle::newMessage(std::string_view fullName) const {
  // The prototype belongs to the factory; New() makes a separate, empty instance that the caller
  // owns.
  return std::unique_ptr<pb::Message>(factory_->GetPrototype(&descriptor(fullName))->New());
}

std::unique_ptr<pb::Message> ProtoOracle::parse(std::string_view fullName, std::span<const std::byte> bytes) const {
  auto message = newMessage(fullName);
  // The parser takes its length as an int, so the input must stay within INT_MAX bytes. Fields the
  // schema lacks do not make it fail: they are kept as unknown fields, which hasUnknownFields
  // finds.
  if (!message->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    throw std::runtime_error("Google's parser refuses the bytes of " + std::string(fullName));
  }
  return message;
}

std::unique_ptr<pb::Message> ProtoOracle::parseJson(std::string_view fullName, std::string_view json) const {
  auto message = newMessage(fullName);
  // With the default options a JSON name that the schema does not know is an error, so a misspelt
  // field name is refused here and not dropped.
  const auto status = pb::util::JsonStringToMessage(pb::StringPiece(json.data(), json.size()), message.get());
  if (!status.ok()) throw std::runtime_error("Google's JSON parser refuses the text: " + status.ToString());
  return message;
}

namespace {

// All content comes from one generator in a fixed order of draws. Adding, removing or moving a
// draw changes everything that follows it for the same seed.
class Filler {
 public:
  explicit Filler(std::uint32_t seed) : random_(seed) {}

  // Fields are visited in declaration order, so of several members of a oneof the last one set
  // remains. With depth 1 the nested messages are filled at depth 0 and get no message fields of
  // their own.
  void fill(pb::Message& message, int depth) {
    const pb::Descriptor& type = *message.GetDescriptor();
    for (int i = 0; i < type.field_count(); ++i) {
      const pb::FieldDescriptor& field = *type.field(i);
      if (!chance(0.6)) continue;
      // This ends the recursion for types that contain themselves.
      if (field.cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE && depth <= 0) continue;
      // A chosen repeated field gets 0 to 3 elements, so it can still end up empty.
      if (field.is_repeated()) {
        const int count = pick(4);
        for (int n = 0; n < count; ++n) add(message, field, depth);
      } else {
        set(message, field, depth);
      }
    }
  }

 private:
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  // Gives 0 to n - 1, so n must be at least 1. The counts passed for the edge tables must match
  // their sizes.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  template <class T>
  T any() {
    return std::uniform_int_distribution<T>(std::numeric_limits<T>::min(), std::numeric_limits<T>::max())(random_);
  }

  std::int32_t int32() {
    // Around the varint length steps: 127 takes one byte, 128 and 300 take two (300 is AC 02), and
    // a negative int32 is sign-extended to ten.
    static constexpr std::array<std::int32_t, 8> kEdges = {0, 1, -1, 127, 128, 300, INT32_MIN, INT32_MAX};
    return chance(0.5) ? kEdges[static_cast<std::size_t>(pick(8))] : any<std::int32_t>();
  }
  std::int64_t int64() {
    // 16383 is the largest two-byte varint and 16384 the smallest of three bytes; negative values
    // take ten.
    static constexpr std::array<std::int64_t, 7> kEdges = {0, 1, -1, 16383, 16384, INT64_MIN, INT64_MAX};
    return chance(0.5) ? kEdges[static_cast<std::size_t>(pick(7))] : any<std::int64_t>();
  }
  // The signed edges become unsigned ones by wrapping: -1 gives 4294967295 and INT32_MIN gives
  // 2147483648, values above the signed range.
  std::uint32_t uint32() { return static_cast<std::uint32_t>(int32()); }
  std::uint64_t uint64() { return static_cast<std::uint64_t>(int64()); }
  float float32() {
    // No FLT_MAX: its shortest text is above FLT_MAX as a double, which
    // Google's JSON parser refuses.
    static constexpr std::array<float, 9> kEdges = {0.0f, -0.0f, 1.5f, -2.25e-5f, 1e-45f, 1.17549435e-38f,
                                                    std::numeric_limits<float>::infinity(),
                                                    -std::numeric_limits<float>::infinity(),
                                                    std::numeric_limits<float>::quiet_NaN()};
    if (chance(0.5)) return kEdges[static_cast<std::size_t>(pick(9))];
    return std::uniform_real_distribution<float>(-1e6f, 1e6f)(random_);
  }
  double float64() {
    static constexpr std::array<double, 9> kEdges = {0.0, -0.0, 0.1, -123456.789, 5e-324,
                                                     std::numeric_limits<double>::max(),
                                                     std::numeric_limits<double>::infinity(),
                                                     -std::numeric_limits<double>::infinity(),
                                                     std::numeric_limits<double>::quiet_NaN()};
    if (chance(0.5)) return kEdges[static_cast<std::size_t>(pick(9))];
    // A bounded range, because the distribution requires that the difference of its ends be
    // representable; the whole range of double would overflow it.
    return std::uniform_real_distribution<double>(-1e9, 1e9)(random_);
  }
  // Joins whole pieces, so no UTF-8 sequence is ever cut and the result is valid, as a proto3
  // string field requires. At most 11 pieces of up to four bytes, 44 bytes in all; none gives the
  // empty string.
  std::string text() {
    // ASCII with the characters JSON escapes, and two- to four-byte UTF-8.
    static constexpr std::array<std::string_view, 10> kPieces = {"a",  "Z",        "\"", "\\",         "\n",
                                                                 "\x01", "\xc3\xa9", "/",  "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    std::string out;
    const int count = pick(12);
    for (int i = 0; i < count; ++i) out += kPieces[static_cast<std::size_t>(pick(10))];
    return out;
  }
  std::string bytes() {
    std::string out;
    const int count = pick(20);
    for (int i = 0; i < count; ++i) out += static_cast<char>(any<unsigned char>());
    return out;
  }
  // Picks by position among the declared values, not by number, so gaps in the numbering do no
  // harm and undeclared numbers never arise.
  const pb::EnumValueDescriptor* enumValue(const pb::FieldDescriptor& field) {
    const pb::EnumDescriptor& type = *field.enum_type();
    return type.value(pick(type.value_count()));
  }

  void set(pb::Message& message, const pb::FieldDescriptor& field, int depth) {
    const pb::Reflection& r = *message.GetReflection();
    switch (field.cpp_type()) {
      case pb::FieldDescriptor::CPPTYPE_INT32: r.SetInt32(&message, &field, int32()); break;
      case pb::FieldDescriptor::CPPTYPE_INT64: r.SetInt64(&message, &field, int64()); break;
      case pb::FieldDescriptor::CPPTYPE_UINT32: r.SetUInt32(&message, &field, uint32()); break;
      case pb::FieldDescriptor::CPPTYPE_UINT64: r.SetUInt64(&message, &field, uint64()); break;
      case pb::FieldDescriptor::CPPTYPE_FLOAT: r.SetFloat(&message, &field, float32()); break;
      case pb::FieldDescriptor::CPPTYPE_DOUBLE: r.SetDouble(&message, &field, float64()); break;
      case pb::FieldDescriptor::CPPTYPE_BOOL: r.SetBool(&message, &field, chance(0.5)); break;
      case pb::FieldDescriptor::CPPTYPE_ENUM: r.SetEnum(&message, &field, enumValue(field)); break;
      case pb::FieldDescriptor::CPPTYPE_STRING:
        // String and bytes fields share one C++ type; only the declared type tells which of them
        // must hold valid UTF-8.
        r.SetString(&message, &field, field.type() == pb::FieldDescriptor::TYPE_BYTES ? bytes() : text());
        break;
      // MutableMessage already makes the field present, even when fill then sets nothing in it;
      // this yields present but empty messages.
      case pb::FieldDescriptor::CPPTYPE_MESSAGE: fill(*r.MutableMessage(&message, &field), depth - 1); break;
    }
  }

  void add(pb::Message& message, const pb::FieldDescriptor& field, int depth) {
    const pb::Reflection& r = *message.GetReflection();
    switch (field.cpp_type()) {
      case pb::FieldDescriptor::CPPTYPE_INT32: r.AddInt32(&message, &field, int32()); break;
      case pb::FieldDescriptor::CPPTYPE_INT64: r.AddInt64(&message, &field, int64()); break;
      case pb::FieldDescriptor::CPPTYPE_UINT32: r.AddUInt32(&message, &field, uint32()); break;
      case pb::FieldDescriptor::CPPTYPE_UINT64: r.AddUInt64(&message, &field, uint64()); break;
      case pb::FieldDescriptor::CPPTYPE_FLOAT: r.AddFloat(&message, &field, float32()); break;
      case pb::FieldDescriptor::CPPTYPE_DOUBLE: r.AddDouble(&message, &field, float64()); break;
      case pb::FieldDescriptor::CPPTYPE_BOOL: r.AddBool(&message, &field, chance(0.5)); break;
      case pb::FieldDescriptor::CPPTYPE_ENUM: r.AddEnum(&message, &field, enumValue(field)); break;
      case pb::FieldDescriptor::CPPTYPE_STRING:
        r.AddString(&message, &field, field.type() == pb::FieldDescriptor::TYPE_BYTES ? bytes() : text());
        break;
      case pb::FieldDescriptor::CPPTYPE_MESSAGE: fill(*r.AddMessage(&message, &field), depth - 1); break;
    }
  }

  std::mt19937 random_;
};

// JSON text has no negative zero: in that comparison 0.0 equals -0.0.
thread_local bool zeroSignCounts = true;

// Bits tell 0.0 (00000000) from -0.0 (80000000), which == would not. NaN needs its own clause,
// since NaNs may differ in bits and == never holds for them.
bool sameFloat(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b)) ||
         (!zeroSignCounts && a == 0.0f && b == 0.0f);
}
bool sameDouble(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b)) ||
         (!zeroSignCounts && a == 0.0 && b == 0.0);
}

// Only words the report, once a comparison has failed. The branches are constexpr because
// std::to_string accepts neither a string nor an enum descriptor.
template <class T>
std::string show(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return "\"" + value + "\"";
  } else if constexpr (std::is_same_v<T, const pb::EnumValueDescriptor*>) {
    return value->name();
  } else {
    return std::to_string(value);
  }
}

// Declared ahead because compareValue calls it for nested messages, while it calls compareValue
// for each value.
bool compare(const pb::Message& a, const pb::Message& b, const std::string& path, std::string* report);

// Element or value i of a field of both messages (-1: singular).
bool compareValue(const pb::Message& a, const pb::Message& b, const pb::FieldDescriptor& field, int i,
                  const std::string& path, std::string* report) {
  const pb::Reflection& ra = *a.GetReflection();
  const pb::Reflection& rb = *b.GetReflection();
  const bool one = i < 0;
  auto fail = [&](const std::string& x, const std::string& y) {
    *report = path + ": " + x + " != " + y;
    return false;
  };
  // Takes the singular and the repeated getter as member pointers and calls the one that fits i,
  // so each case below names just its getters and its notion of equality.
  auto check = [&](auto get, auto getRepeated, auto same) {
    const auto x = one ? (ra.*get)(a, &field) : (ra.*getRepeated)(a, &field, i);
    const auto y = one ? (rb.*get)(b, &field) : (rb.*getRepeated)(b, &field, i);
    return same(x, y) ? true : fail(show(x), show(y));
  };
  const auto equal = [](const auto& x, const auto& y) { return x == y; };
  using R = pb::Reflection;
  switch (field.cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_INT32: return check(&R::GetInt32, &R::GetRepeatedInt32, equal);
    case pb::FieldDescriptor::CPPTYPE_INT64: return check(&R::GetInt64, &R::GetRepeatedInt64, equal);
    case pb::FieldDescriptor::CPPTYPE_UINT32: return check(&R::GetUInt32, &R::GetRepeatedUInt32, equal);
    case pb::FieldDescriptor::CPPTYPE_UINT64: return check(&R::GetUInt64, &R::GetRepeatedUInt64, equal);
    case pb::FieldDescriptor::CPPTYPE_FLOAT: return check(&R::GetFloat, &R::GetRepeatedFloat, sameFloat);
    case pb::FieldDescriptor::CPPTYPE_DOUBLE: return check(&R::GetDouble, &R::GetRepeatedDouble, sameDouble);
    case pb::FieldDescriptor::CPPTYPE_BOOL: return check(&R::GetBool, &R::GetRepeatedBool, equal);
    // Compares descriptor pointers, which works because both messages have the same type and so
    // take their enum values from the same pool.
    case pb::FieldDescriptor::CPPTYPE_ENUM: return check(&R::GetEnum, &R::GetRepeatedEnum, equal);
    case pb::FieldDescriptor::CPPTYPE_STRING: return check(&R::GetString, &R::GetRepeatedString, equal);
    case pb::FieldDescriptor::CPPTYPE_MESSAGE: {
      const pb::Message& x = one ? ra.GetMessage(a, &field) : ra.GetRepeatedMessage(a, &field, i);
      const pb::Message& y = one ? rb.GetMessage(b, &field) : rb.GetRepeatedMessage(b, &field, i);
      // The path goes on unchanged, as compare appends the field names: a difference may read
      // "T.items[2].x: 1 != 3".
      return compare(x, y, path, report);
    }
  }
  return true;
}

// Stops at the first difference in declaration order. Both messages must have the same descriptor,
// since a's fields are used to query b. Unknown fields are not looked at.
bool compare(const pb::Message& a, const pb::Message& b, const std::string& path, std::string* report) {
  const pb::Descriptor& type = *a.GetDescriptor();
  const pb::Reflection& ra = *a.GetReflection();
  const pb::Reflection& rb = *b.GetReflection();
  for (int f = 0; f < type.field_count(); ++f) {
    const pb::FieldDescriptor& field = *type.field(f);
    const std::string at = path + "." + field.name();
    if (field.is_repeated()) {
      const int n = ra.FieldSize(a, &field);
      // The sizes must agree before the loop, which indexes both messages up to a's count.
      if (n != rb.FieldSize(b, &field)) {
        *report = at + ": " + std::to_string(n) + " elements != " + std::to_string(rb.FieldSize(b, &field));
        return false;
      }
      for (int i = 0; i < n; ++i) {
        if (!compareValue(a, b, field, i, at + "[" + std::to_string(i) + "]", report)) return false;
      }
    } else {
      const bool has = ra.HasField(a, &field);
      if (has != rb.HasField(b, &field)) {
        *report = at + (has ? ": present != absent" : ": absent != present");
        return false;
      }
      // A field absent from both is equal without reading its value.
      if (has && !compareValue(a, b, field, -1, at, report)) return false;
    }
  }
  return true;
}

bool numberOrder(const pb::Descriptor& type, std::set<const pb::Descriptor*>& seen) {
  // A type already met counts as in order here, which ends cycles. That hides nothing, because a
  // violation found where the type was first met makes the whole walk false.
  if (!seen.insert(&type).second) return true;
  for (int i = 0; i < type.field_count(); ++i) {
    // Comparing neighbours is enough: for fields numbered 1, 3, 2 the last step sees 2 after 3 and
    // fails.
    if (i > 0 && type.field(i)->number() < type.field(i - 1)->number()) return false;
    if (type.field(i)->message_type() != nullptr && !numberOrder(*type.field(i)->message_type(), seen)) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<pb::Message> ProtoOracle::random(std::string_view fullName, std::uint32_t seed, int depth) const {
  auto message = newMessage(fullName);
  // A new Filler for each call, so the content does not depend on earlier calls.
  Filler(seed).fill(*message, depth);
  return message;
}

std::vector<std::byte> ProtoOracle::serialize(const pb::Message& message) {
  const std::string bytes = message.SerializeAsString();
  const auto* begin = reinterpret_cast<const std::byte*>(bytes.data());
  return {begin, begin + bytes.size()};
}

bool ProtoOracle::equals(const pb::Message& a, const pb::Message& b, std::string* report) {
  // Descriptors are compared by address, so a type of the same name from another pool counts as
  // different. The report is written only on a difference; text from an earlier call stays
  // otherwise.
  if (a.GetDescriptor() != b.GetDescriptor()) {
    *report = "different types";
    return false;
  }
  zeroSignCounts = true;
  return compare(a, b, a.GetDescriptor()->name(), report);
}

bool ProtoOracle::equalsAsJson(const pb::Message& a, const pb::Message& b, std::string* report) {
  if (a.GetDescriptor() != b.GetDescriptor()) {
    *report = "different types";
    return false;
  }
  // The flag reaches sameFloat and sameDouble through the recursion without a parameter, and goes
  // back to true afterwards for comparisons that follow on this thread.
  zeroSignCounts = false;
  const bool same = compare(a, b, a.GetDescriptor()->name(), report);
  zeroSignCounts = true;
  return same;
}

bool ProtoOracle::hasUnknownFields(const pb::Message& message) {
  const pb::Reflection& r = *message.GetReflection();
  if (r.GetUnknownFields(message).field_count() != 0) return true;
  std::vector<const pb::FieldDescriptor*> fields;
  // Lists only fields that are set, so the descent follows the actual content and ends even for
  // recursive types.
  r.ListFields(message, &fields);
  for (const pb::FieldDescriptor* field : fields) {
    if (field->cpp_type() != pb::FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (field->is_repeated()) {
      for (int i = 0; i < r.FieldSize(message, field); ++i) {
        if (hasUnknownFields(r.GetRepeatedMessage(message, field, i))) return true;
      }
    } else if (hasUnknownFields(r.GetMessage(message, field))) {
      return true;
    }
  }
  return false;
}

bool ProtoOracle::writesInNumberOrder(const pb::Descriptor& type) {
  // A fresh set for each query: an entry means visited, not passed, so one kept after a false
  // result could turn a later answer true.
  std::set<const pb::Descriptor*> seen;
  return numberOrder(type, seen);
}

ProtoOracle& oracle() {
  // Built by the first call and kept until the program ends. If loading throws, the static stays
  // unbuilt and the next call tries again.
  static ProtoOracle instance;
  return instance;
}

std::vector<std::byte> encode(const wirelet::ProtoMessage& message) { return message.toByteArray(); }

}  // namespace vaxo::testing
