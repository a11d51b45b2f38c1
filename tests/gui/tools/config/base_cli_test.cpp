// Compiled twice: with the process-wide debug flag off (VAXO_TEST_PROCESS_DEBUG
// 0) and on (1), which adds the trace of unexpected errors.
#include "gui/tools/config/mixin/base_cli.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <ostream>

#include "captured_streams.hpp"
#include "core/io/xml/util/xml_stream_error.hpp"
#include "gui/tools/cli/parser/command_line.hpp"
#include "gui/tools/config/mixin/cli_version.hpp"
#include "gui/tools/config/mixin/loggable_mixin.hpp"
#include "util/errors.hpp"
#include "util/process_properties.hpp"

namespace vaxo::gui::tools::config::mixin {
namespace {

namespace fs = std::filesystem;
using util::ReturnCode;
using util::ReturnCodeError;

// One constant drives both the property set below and the choice of expected text in the tests, so
// the mode under test and the expectation can't disagree.
constexpr bool kProcessDebug = VAXO_TEST_PROCESS_DEBUG != 0;

class ProcessDebugEnvironment final : public ::testing::Environment {
 public:
  // Before the flag is first read, which settles it for the process.
  void SetUp() override { vaxo::util::ProcessProperties::set("vaxo.debug", kProcessDebug ? "true" : "false"); }
};

// The initializer is what matters: it registers the environment during static initialization,
// before main can start the tests. GoogleTest takes ownership of the pointer, so nothing here
// deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProcessDebugEnvironment);

using ::vaxo::testing::captured;
using ::vaxo::testing::Streams;

// Nothing calls setLogger() on this group, so logger() throws before printInfo() runs. The
// groupBeforeSetLogger case relies on this; the text "never" must not show up in any output.
struct Unready final : LoggableMixin {
  void declareOptions(cli::parser::Options&) override {}
  void use() const { logger().printInfo("never"); }
};

// A leaf whose body is given by the test.
class Leaf final : public BaseCli {
 public:
  // The options test registers the leaf under this name and then looks it up and parses it as
  // "leaf".
  static constexpr cli::parser::CommandInfo kInfo{"leaf", "a leaf."};
  Leaf() = default;
  explicit Leaf(std::function<void(Leaf&)> body) : body_(std::move(body)) {}

  using BaseCli::checkCliArgs;
  using BaseCli::loadFile;
  using BaseCli::logger;
  using BaseCli::shouldLoadFile;

  // Bound to the -cfg option below. It stays empty until a command line gives a value.
  std::optional<fs::path> file;
  // It isn't added in declareCommandOptions(), so its options don't appear among the three that
  // the options test counts.
  Unready unready;

 protected:
  // The parser writes through the bound member, so the leaf has to be alive while a line is
  // parsed. With two names given, the display name is the long one, --config.
  void declareCommandOptions(cli::parser::Options& o) override { o.value({"-cfg", "--config"}, "A file.", file); }
  void run() override {
    // A default-constructed leaf has no body, and calling an empty std::function would throw
    // std::bad_function_call.
    if (body_) body_(*this);
  }

 private:
  std::function<void(Leaf&)> body_;
};

// One way for run() to end, with all that the user sees of it. Standard output isn't a field
// because the test expects it to be empty in every case.
struct CallCase {
  const char* name;
  std::function<void(Leaf&)> body;
  int exitCode;
  std::string trace;  // printed first while the process-wide debug flag is on
  std::string err;
};

// The same cases run in two programs, with and without the debug flag.
void PrintTo(const CallCase& c, std::ostream* os) {
  *os << c.name << (kProcessDebug ? " (debug)" : "") << " -> " << c.exitCode;
}

class CallTest : public ::testing::TestWithParam<CallCase> {};

// Throws from inside run() and checks what call() makes of it: the exception must not escape, and
// it has to turn into an exit code and text on standard error. With the debug flag on, the case
// "argumentError" expects the line with the type name first and then the bare message; with it
// off, only the message.
TEST_P(CallTest, OutcomeBecomesExitCodeAndOneErrorLine) {
  Leaf leaf(GetParam().body);
  // No case expects -1, so a call that never assigned its result can't pass as a success.
  int code = -1;
  const Streams s = captured([&] { code = leaf.call(); });
  EXPECT_EQ(code, GetParam().exitCode);
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(s.err, (kProcessDebug ? GetParam().trace : std::string()) + GetParam().err);
}

// The last argument names each test after its case. GoogleTest accepts only unique names made of
// letters, digits and underscores there, which is why the case names are written as single words.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallTest,
    ::testing::Values(
        CallCase{"returns", [](Leaf&) {}, 0, "", ""},
        CallCase{"percentWithoutValues", [](Leaf&) { throw ReturnCodeError::error("100% done"); }, 1, "",
                 "100% done\n"},
        CallCase{"formatted", [](Leaf&) { throw ReturnCodeError::error("%d of %s", 3, "x"); }, 1, "", "3 of x\n"},
        CallCase{"noDevice",
                 [](Leaf&) {
                   // The code given here decides the exit code: NoDeviceSpecified ends as 2, where
                   // the errors made by ReturnCodeError::error() end as 1.
                   throw ReturnCodeError("No devices specified. Add --help for more information.",
                                         ReturnCode::NoDeviceSpecified);
                 },
                 2, "", "No devices specified. Add --help for more information.\n"},
        CallCase{"fileNotFound", [](Leaf&) { throw ReturnCodeError::fileNotFound("/no/such/x.xml"); }, 3, "",
                 "File not found: /no/such/x.xml\n"},
        // An error never ends the command as a success.
        CallCase{"successCode", [](Leaf&) { throw ReturnCodeError("odd", ReturnCode::Success); }, 1, "", "odd\n"},
        CallCase{"checkCliArgs", [](Leaf&) { Leaf::checkCliArgs(false, "need %s", "more"); }, 1, "", "need more\n"},
        CallCase{"checkCliArgsHolds", [](Leaf&) { Leaf::checkCliArgs(true, "never %d", "fits"); }, 0, "", ""},
        CallCase{"withoutMessage", [](Leaf&) { throw std::runtime_error(""); }, 1, "std::runtime_error\n",
                 "an unexpected failure that gave no reason\n"},
        CallCase{"ioWithoutMessage", [](Leaf&) { throw vaxo::util::IoError(""); }, 1, "vaxo::util::IoError\n",
                 "an unexpected end of input or a failed read or write\n"},
        CallCase{"argumentError", [](Leaf&) { throw vaxo::util::IllegalArgumentError("Name can't be empty"); }, 1,
                 "vaxo::util::IllegalArgumentError: Name can't be empty\n", "Name can't be empty\n"},
        CallCase{"nested",
                 [](Leaf&) {
                   // throw_with_nested() attaches the exception being handled, so it has to be
                   // called inside the catch block. The plain error line shows only "outer";
                   // "inner" appears solely in the trace, after "Caused by:". The type name in the
                   // trace is the wrapper that libstdc++ throws.
                   try {
                     throw std::runtime_error("inner");
                   } catch (...) {
                     std::throw_with_nested(std::runtime_error("outer"));
                   }
                 },
                 1, "std::_Nested_exception<std::runtime_error>: outer\nCaused by: std::runtime_error: inner\n",
                 "outer\n"},
        CallCase{"groupBeforeSetLogger", [](Leaf& l) { l.unready.use(); }, 1,
                 "vaxo::util::IllegalStateError: [Mixin] logger not initialized - call setLogger() first\n",
                 "[Mixin] logger not initialized - call setLogger() first\n"},
        CallCase{"notAnException", [](Leaf&) { throw 42; }, 1, "", "an unexpected failure that gave no reason\n"},
        // An XML error shows its whole chain, never a trace; an empty line ends it.
        CallCase{"xmlStream",
                 [](Leaf&) {
                   using core::io::xml::util::XmlStreamError;
                   // The message holds "100% %s bad" to show that it is printed as it stands and
                   // not used as a format string. The location {3, 7} appears as [3,7], and the
                   // cause becomes entry [1].
                   throw XmlStreamError({3, 7}, "100% %s bad",
                                        std::make_exception_ptr(vaxo::util::NumberFormatError("For input string: \"x\"")));
                 },
                 1, "",
                 "[0] ParseError at [row,col]:[3,7]\nMessage: 100% %s bad\n[1] For input string: \"x\"\n\n"},
        CallCase{"xmlStreamNestedCause",
                 [](Leaf&) {
                   using core::io::xml::util::XmlStreamError;
                   // Declared outside the try blocks because the error that carries it is thrown
                   // after both handlers have ended.
                   std::exception_ptr cause;
                   try {
                     // Builds a cause that itself has a cause: "middle" wraps an error with an
                     // empty message. The expected chain stops at [1] middle, so the innermost
                     // error adds no line of its own.
                     try {
                       throw std::runtime_error("");
                     } catch (...) {
                       std::throw_with_nested(std::runtime_error("middle"));
                     }
                   } catch (...) {
                     // The exception_ptr keeps the nested exception alive after this handler is
                     // left.
                     cause = std::current_exception();
                   }
                   // Without a location the first entry is the bare message, with no "ParseError
                   // at" line and no "Message:" prefix.
                   throw XmlStreamError("Expected root element <gains> but found <x>", cause);
                 },
                 1, "", "[0] Expected root element <gains> but found <x>\n[1] middle\n\n"}),
    [](const ::testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

// Gives each test a fresh directory holding one small file, and makes it the working directory so
// that relative paths can be tested.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() replaces the X characters in place, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/vaxo-base-cli-XXXXXX";
    dir_ = mkdtemp(pattern);
    // The temporary stream is closed at the end of the statement, so the 4 bytes are on disk
    // before a test asks for the file's size.
    std::ofstream(dir_ / "x.xml") << "<x/>";
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The old working directory is restored first; otherwise the process would be left standing in
    // a directory that no longer exists, and later uses of current_path() would fail.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  fs::path dir_;
  fs::path previous_;
};

TEST_F(FileTest, AbsentFileIsNotLoaded) {
  Leaf leaf;
  // Verbose is on so that the empty output below proves that nothing is announced, not merely that
  // announcing was switched off.
  leaf.logger().verbose = true;
  const Streams s = captured([&] { EXPECT_FALSE(leaf.shouldLoadFile(std::nullopt)); });
  EXPECT_EQ(s.out, "");
  int calls = 0;
  // The counter shows that the loader isn't called at all; an empty result alone would not tell.
  EXPECT_FALSE(leaf.loadFile(std::nullopt, [&](const fs::path&) { return ++calls; }).has_value());
  EXPECT_EQ(calls, 0);
}

TEST_F(FileTest, RegularFileIsAnnouncedOnlyWhenVerbose) {
  for (const bool verbose : {false, true}) {
    Leaf leaf;
    leaf.logger().verbose = verbose;
    const Streams s = captured([&] { EXPECT_TRUE(leaf.shouldLoadFile(fs::path("x.xml"))); });
    // The file was named relatively, yet the message has its absolute path.
    EXPECT_EQ(s.out, verbose ? "Loading file " + (dir_ / "x.xml").string() + "\n" : "");
  }
}

TEST_F(FileTest, AnythingButARegularFileIsNotFound) {
  // The NUL is appended as a one-character string, because a literal "\0y" converted from a C
  // string would end before it. The expected message shows it as the two characters \0.
  const std::string withNul = (dir_ / "x.xml").string() + std::string(1, '\0') + "y";
  const struct {
    fs::path path;
    std::string message;
  } cases[] = {
      {"missing.xml", "File not found: " + (dir_ / "missing.xml").string()},
      {dir_, "File not found: " + dir_.string()},
      {"/dev/null", "File not found: /dev/null"},
      // The system call would see only the text before the NUL, an existing file.
      {withNul, "File not found: " + (dir_ / "x.xml").string() + "\\0y"},
  };
  for (const auto& c : cases) {
    Leaf leaf;
    try {
      leaf.shouldLoadFile(c.path);
      // Reached only if no exception came. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << c.path;
    } catch (const ReturnCodeError& e) {
      EXPECT_EQ(e.getReturnCode(), ReturnCode::FileNotFound);
      EXPECT_EQ(e.getExitCode(), 3);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST_F(FileTest, LoaderResultAndErrorsPassThrough) {
  Leaf leaf;
  const std::optional<std::size_t> size =
      leaf.loadFile(fs::path("x.xml"), [](const fs::path& p) { return static_cast<std::size_t>(fs::file_size(p)); });
  EXPECT_EQ(size, 4U);
  // A loader may return an optional itself. The result is then that same optional and not one
  // nested in another, or has_value() would be true here.
  const auto nothing = leaf.loadFile(fs::path("x.xml"), [](const fs::path&) { return std::optional<int>(); });
  EXPECT_FALSE(nothing.has_value());
  // The loader's exception arrives with its own type, not turned into a ReturnCodeError.
  EXPECT_THROW(leaf.loadFile(fs::path("x.xml"), [](const fs::path&) -> int { throw std::out_of_range("loader"); }),
               std::out_of_range);
}

TEST(BaseCliOptionsTest, OutputLevelsFollowTheCommandsOwnOptions) {
  cli::parser::CommandLine line(cli::parser::CommandInfo{"tool", ""});
  auto owned = std::make_unique<Leaf>();
  // Taken before the move below, since ownership goes to the command line. The pointer is good
  // only as long as line keeps the command.
  Leaf* leaf = owned.get();
  line.root().add(Leaf::kInfo, std::move(owned));
  const auto& names = line.root().findSubcommand("leaf")->options().options();
  // An assertion that ends the test, because the next lines index the list up to 2.
  ASSERT_EQ(names.size(), 3U);
  EXPECT_EQ(names[0]->displayName(), "--config");
  EXPECT_EQ(names[1]->displayName(), "--verbose");
  EXPECT_EQ(names[2]->displayName(), "--debug");

  // Only --debug is given, so the check on verbose shows that the two levels are set
  // independently.
  const auto result = line.parse({"leaf", "--debug", "-cfg", "a.yaml"});
  EXPECT_FALSE(result.error.has_value());
  EXPECT_TRUE(leaf->logger().debug);
  EXPECT_FALSE(leaf->logger().verbose);
  EXPECT_EQ(leaf->file, fs::path("a.yaml"));
}

TEST(CliVersionTest, OneLineWithTheRevisionSuffix) {
  EXPECT_EQ(CliVersion::getVersion(), std::vector<std::string>{"VAXO CLI v1.22.0-SNAPSHOT"});
  // The value "0" stands for no suffix, which differs from the property being absent: that gives
  // -SNAPSHOT. Other values are appended as they are, so "1234" gives v1.22.0-1234.
  vaxo::util::ProcessProperties::set("app.revision", "0");
  EXPECT_EQ(CliVersion::getVersion(), std::vector<std::string>{"VAXO CLI v1.22.0"});
  vaxo::util::ProcessProperties::set("app.revision", "1234");
  EXPECT_EQ(CliVersion::getVersion(), std::vector<std::string>{"VAXO CLI v1.22.0-1234"});
  // Properties are shared by the whole process, so the test takes its value out again.
  vaxo::util::ProcessProperties::remove("app.revision");
}

}  // namespace
}  // namespace vaxo::gui::tools::config::mixin
