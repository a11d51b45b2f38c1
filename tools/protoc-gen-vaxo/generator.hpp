#pragma once
// The protoc code generator of the vaxo message pattern: one header and one
// source per schema file, written next to each other under the output
// directory at the schema's path without its leading "vaxo/"
// (vaxo/protocol/protos/core/echo.proto -> protocol/protos/core/echo.hpp/.cpp).

#include <google/protobuf/compiler/code_generator.h>

#include <string>

namespace vaxo::tools::protoc_gen {

class VaxoGenerator final : public google::protobuf::compiler::CodeGenerator {
 public:
  bool Generate(const google::protobuf::FileDescriptor* file, const std::string& parameter,
                google::protobuf::compiler::GeneratorContext* context, std::string* error) const override;
};

}  // namespace vaxo::tools::protoc_gen
