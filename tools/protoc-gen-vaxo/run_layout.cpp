#include "run_layout.hpp"

#include "options.hpp"

namespace vaxo::tools::protoc_gen {

int maxValueSize(const FieldModel& f) {
  if (f.kind->fixedSize > 0) return f.kind->fixedSize;
  return f.descriptor->type() == pb::FieldDescriptor::TYPE_UINT32 ? 5 : 10;
}

bool sameGroupClass(const FieldModel& a, const FieldModel& b) { return a.isScalar() == b.isScalar(); }

std::uint32_t groupMask(const std::vector<FieldModel>& fields, std::size_t first, std::size_t last) {
  std::uint32_t mask = 0;
  for (std::size_t k = first; k < last; ++k) mask |= 1u << fields[k].bit;
  return mask;
}

int boundedSize(const pb::Descriptor& message) {
  if (isEnumHolder(message)) return -1;
  int total = 0;
  for (int i = 0; i < message.field_count(); ++i) {
    const pb::FieldDescriptor& field = *message.field(i);
    if (field.is_repeated()) return -1;
    const FieldModel f = buildField(field, i);
    if (f.kind->storage == Storage::kScalar) {
      total += f.tagSize + maxValueSize(f);
    } else if (f.isMessage()) {
      const int child = boundedSize(*field.message_type());
      if (child < 0 || child > kMaxPatched) return -1;
      total += f.tagSize + 1 + child;
    } else {
      return -1;
    }
  }
  return total;
}

bool isPatched(const FieldModel& f) {
  if (f.repeated || !f.isMessage()) return false;
  const int size = boundedSize(*f.descriptor->message_type());
  return size >= 0 && size <= kMaxPatched;
}

int runBytes(const FieldModel& f) {
  if (f.kind->storage == Storage::kScalar) return f.tagSize + maxValueSize(f);
  if (isPatched(f)) return f.tagSize + 1 + boundedSize(*f.descriptor->message_type());
  return f.tagSize + 5;
}

std::string storeTag(std::uint32_t tag, const std::string& c) {
  if (varintSize(tag) == 2) {
    const std::uint32_t bytes = (tag & 0x7F) | 0x80 | ((tag >> 7) << 8);
    return "wirelet::ByteUtil::writeUnsafeLittleEndian16(" + c + ", " + hex(bytes, 4) + ");\n" + c + " += 2;\n";
  }
  std::string out;
  while (tag >= 0x80) {
    out += "*" + c + "++ = std::byte{" + hex((tag & 0x7F) | 0x80, 2) + "};\n";
    tag >>= 7;
  }
  return out + "*" + c + "++ = std::byte{" + hex(tag, 2) + "};\n";
}

std::string storeScalar(const FieldModel& f, const std::string& c, std::string m) {
  if (m.empty()) m = f.vars.at("member");
  const std::string put64 = c + " = wirelet::VarintStore::store64(" + c + ", ";
  switch (f.descriptor->type()) {
    case pb::FieldDescriptor::TYPE_FLOAT: return "wirelet::ByteUtil::writeUnsafeFloat(" + c + ", " + m + ");\n" + c + " += 4;\n";
    case pb::FieldDescriptor::TYPE_DOUBLE:
      return "wirelet::ByteUtil::writeUnsafeDouble(" + c + ", " + m + ");\n" + c + " += 8;\n";
    case pb::FieldDescriptor::TYPE_SFIXED32:
    case pb::FieldDescriptor::TYPE_FIXED32:
      return "wirelet::ByteUtil::writeUnsafeLittleEndian32(" + c + ", static_cast<std::uint32_t>(" + m + "));\n" + c +
             " += 4;\n";
    case pb::FieldDescriptor::TYPE_FIXED64:
      return "wirelet::ByteUtil::writeUnsafeLittleEndian64(" + c + ", static_cast<std::uint64_t>(" + m + "));\n" + c +
             " += 8;\n";
    case pb::FieldDescriptor::TYPE_BOOL: return "*" + c + "++ = " + m + " ? std::byte{1} : std::byte{0};\n";
    case pb::FieldDescriptor::TYPE_UINT32: return c + " = wirelet::VarintStore::store32(" + c + ", " + m + ");\n";
    case pb::FieldDescriptor::TYPE_INT32:
    case pb::FieldDescriptor::TYPE_ENUM:
      // Mostly one byte; a negative number is its 64-bit sign extension, ten bytes.
      return c + " = wirelet::VarintStore::storeInt32(" + c + ", " + m + ");\n";
    case pb::FieldDescriptor::TYPE_SINT64: return put64 + "wirelet::WireFormat::encodeZigZag64(" + m + "));\n";
    default: return put64 + "static_cast<std::uint64_t>(" + m + "));\n";
  }
}

}  // namespace vaxo::tools::protoc_gen
