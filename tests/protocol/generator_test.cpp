// The generator as protoc runs it: schemas the pattern cannot express are
// refused with a message that names the field and the way out, and the
// generated files land at the documented paths with the documented names.
// (That the generated code compiles and behaves is what every other test of
// the generated messages shows.)

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "subprocess.hpp"

namespace vaxo::testing {
namespace {

namespace fs = std::filesystem;

class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vaxo_generator_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "in" / "vaxo" / "test");
    fs::create_directories(dir_ / "out");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the schema as vaxo/test/<name>.proto and runs protoc with the plugin on it.
  ProcessResult generate(const std::string& name, const std::string& body) {
    std::ofstream(dir_ / "in" / "vaxo" / "test" / (name + ".proto"))
        << "syntax = \"proto2\";\npackage vaxo.test;\nimport \"vaxo/options.proto\";\n"
        << body;
    return runProcess({VAXO_PROTOC, std::string("--plugin=protoc-gen-vaxo=") + VAXO_PLUGIN,
                       "--vaxo_out=" + (dir_ / "out").string(), "-I" + (dir_ / "in").string(),
                       std::string("-I") + VAXO_PROTO_ROOT, std::string("-I") + VAXO_PROTOBUF_INCLUDE,
                       "vaxo/test/" + name + ".proto"});
  }

  std::string generated(const std::string& file) {
    std::ifstream in(dir_ / "out" / file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

struct Refusal {
  const char* name;
  const char* schema;
  const char* error;
};

TEST_F(GeneratorTest, RefusesWhatThePatternCannotExpress) {
  std::string wide = "message Wide {\n";
  for (int i = 1; i <= 33; ++i) wide += "  optional int32 f" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  wide += "}\n";
  const Refusal kCases[] = {
      {"wide", wide.c_str(), "vaxo.test.Wide: more than 32 fields do not fit one presence word"},
      {"clash", "message M { optional string foo = 1; optional string mutable_foo = 2; }",
       "vaxo.test.M.mutable_foo: accessor getMutableFoo collides with another member; give the field a "
       "(vaxo.cpp_name)"},
      {"reserved", "message M { optional int32 serialized_size = 1; }",
       "vaxo.test.M.serialized_size: accessor getSerializedSize collides with another member"},
      {"holder", "message H { option (vaxo.enum_holder) = true; enum E { A = 0; } optional E e = 1; }",
       "vaxo.test.H: an enum holder declares enums only"},
      {"flags", "message M { repeated bool flags = 1; }", "vaxo.test.M.flags: repeated bool is not supported"},
      {"signed", "message M { optional sint32 s = 1; }", "vaxo.test.M.s: field type sint32 is not supported"},
      {"self", "message M { optional M next = 1; }", "vaxo.test.M: a message cannot contain itself"},
      {"cycle", "message A { optional B b = 1; } message B { optional A a = 1; }", "messages contain each other"},
      {"text_default", "message M { optional string s = 1 [default = \"x\"]; }",
       "vaxo.test.M.s: text and bytes fields cannot declare a default"},
      {"choice", "message M { oneof o { int32 a = 1; int32 b = 2; } }", "vaxo.test.M.a: oneof is not supported"},
  };
  for (const Refusal& c : kCases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = generate(c.name, c.schema);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  }
}

TEST_F(GeneratorTest, AccessorNameOption) {
  const ProcessResult result =
      generate("renamed",
               "message M { optional string foo = 1; optional string mutable_foo = 2 [(vaxo.cpp_name) = \"Other\"]; }");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string header = generated("test/renamed.hpp");
  EXPECT_NE(header.find("getOther()"), std::string::npos);
  EXPECT_NE(header.find("getMutableFoo()"), std::string::npos);
}

TEST_F(GeneratorTest, PathsNamesAndDeclarationOrder) {
  const ProcessResult result = generate("shapes",
                                        "message Uses { optional Later later = 2; optional Later.Inner inner = 1; }\n"
                                        "message Later {\n"
                                        "  message Inner { optional E e = 1; }\n"
                                        "  enum E { ZERO = 0; TWO = 2; }\n"
                                        "  optional Inner inner = 1;\n"
                                        "}\n"
                                        "message Holder { option (vaxo.enum_holder) = true; enum Kind { A = 0; } }\n");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // vaxo/test/shapes.proto -> test/shapes.hpp and .cpp, namespace vaxo::test.
  const std::string header = generated("test/shapes.hpp");
  ASSERT_FALSE(header.empty());
  EXPECT_FALSE(generated("test/shapes.cpp").empty());
  EXPECT_NE(header.find("namespace vaxo::test {"), std::string::npos);
  // A message held by value is complete before its holder.
  EXPECT_LT(header.find("class Later final"), header.find("class Uses final"));
  EXPECT_NE(header.find("const ::vaxo::test::Later::Inner& getInner()"), std::string::npos);
  // A sparse enum looks numbers up by switch; a holder declares no message.
  EXPECT_NE(header.find("case 2: return &kValues[1];"), std::string::npos);
  EXPECT_EQ(header.find("class Holder final"), std::string::npos);
  EXPECT_NE(header.find("class KindConverter final"), std::string::npos);
}

}  // namespace
}  // namespace vaxo::testing
