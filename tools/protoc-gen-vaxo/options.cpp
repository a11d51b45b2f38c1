#include "options.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/unknown_field_set.h>

namespace vaxo::tools::protoc_gen {

namespace pb = google::protobuf;

namespace {

const pb::UnknownField* findOption(const pb::Message& options, int number) {
  const pb::UnknownFieldSet& unknown = options.GetReflection()->GetUnknownFields(options);
  const pb::UnknownField* found = nullptr;
  for (int i = 0; i < unknown.field_count(); ++i) {
    // The last occurrence wins, as for any scalar on the wire.
    if (unknown.field(i).number() == number) found = &unknown.field(i);
  }
  return found;
}

}  // namespace

bool isEnumHolder(const pb::Descriptor& message) {
  const pb::UnknownField* option = findOption(message.options(), kEnumHolderOption);
  return option != nullptr && option->type() == pb::UnknownField::TYPE_VARINT && option->varint() != 0;
}

std::optional<std::string> cppNameOption(const pb::FieldDescriptor& field) {
  const pb::UnknownField* option = findOption(field.options(), kCppNameOption);
  if (option == nullptr || option->type() != pb::UnknownField::TYPE_LENGTH_DELIMITED) return std::nullopt;
  return option->length_delimited();
}

std::optional<std::int32_t> enumUnsetNumberOption(const pb::FieldDescriptor& field) {
  const pb::UnknownField* option = findOption(field.options(), kEnumUnsetNumberOption);
  if (option == nullptr || option->type() != pb::UnknownField::TYPE_VARINT) return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(option->varint()));
}

bool jsonSignedOption(const pb::FieldDescriptor& field) {
  const pb::UnknownField* option = findOption(field.options(), kJsonSignedOption);
  return option != nullptr && option->type() == pb::UnknownField::TYPE_VARINT && option->varint() != 0;
}

}  // namespace vaxo::tools::protoc_gen
