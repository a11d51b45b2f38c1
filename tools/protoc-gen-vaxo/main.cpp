// protoc-gen-vaxo: protoc plugin that emits the vaxo message classes.
//   protoc --plugin=protoc-gen-vaxo=<this> --vaxo_out=<dir> -I<proto root> <file.proto>

#include <google/protobuf/compiler/plugin.h>

#include "generator.hpp"

int main(int argc, char* argv[]) {
  vaxo::tools::protoc_gen::VaxoGenerator generator;
  return google::protobuf::compiler::PluginMain(argc, argv, &generator);
}
