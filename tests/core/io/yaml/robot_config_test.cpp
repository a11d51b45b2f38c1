/*
 * Loads small YAML files as robot configurations and checks the record, its text form, its
 * resolved paths, the cost of a large load and the error for each bad file. The fixture gives each
 * test a temporary directory, writes the text there and hands its URL to `parseURL`, or its path
 * to `tryReadFile`, which also resolves paths and validates. Expected values come from a Python
 * reader of the same file or from exact strings. Costs are measured in forked children, so that
 * one load does not colour the figures of the next.
 */
#include "core/io/yaml/robot_config.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#include "core/io/yaml/file_location.hpp"
#include "core/io/yaml/yaml_errors.hpp"
#include "resource_usage.hpp"
#include "sanitized.hpp"
#include "util/errors.hpp"
#include "yaml_peer.hpp"

namespace vaxo::core::io::yaml {
namespace {

namespace fs = std::filesystem;
using testing::canonical;

class RobotConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vaxo-robot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "robots/r1");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the path is returned. The parent directory must exist already; `SetUp` makes robots/r1
  // for the default name. A second call with the same name replaces the file.
  fs::path write(const std::string& text, const std::string& name = "robots/r1/config.yaml") {
    const fs::path file = dir_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  std::string urlOf(const fs::path& file) const { return fileUrlOf(file.string()); }
  // Every call rewrites the same config.yaml, so records from two calls within a test carry the
  // same origin and can be compared with each other.
  RobotConfig parse(const std::string& text) { return RobotConfig::parseURL(urlOf(write(text))); }

  fs::path dir_;
};

TEST_F(RobotConfigTest, ValuesAreThoseOfPythonsReader) {
  const std::string text =
      "version: 1.1.0\n"
      "names: [J1, 'J2', 3, yes]\n"
      "families: Arm\n"
      "feedback_frequency: 100\n"
      "command_lifetime: 0.25\n"
      "kinml: arm.kinml\n"
      "gains: {left: l.xml, right: ../r.xml}\n"
      "user_data: {speed: 1.5e+3, tags: [a, b], nested: {x: ~}, on: off}\n"
      "plugins:\n  - {name: logger, type: csv, rate: 5}\n  - name: 12\n";
  const fs::path file = write(text);
  const RobotConfig config = RobotConfig::parseURL(urlOf(file));
  // Python reads the same file; the record holds its values untouched.
  std::ofstream(dir_ / "pick.py") << testing::kPythonReader << "\n"
                                  << "sys.stdout.write('|' + enc(document['names']) + '|' + enc([document['families']])"
                                     " + '|' + enc(document['gains']) + '|' + enc(document['user_data'])"
                                     " + '|' + enc(document['plugins'][0]))\n";
  const auto result = vaxo::testing::runProcess({VAXO_PYTHON, (dir_ / "pick.py").string(), file.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The picking script runs after the reader it is appended to, so the output up to the first '|'
  // is the reader's own and is dropped. Python wraps `families` in a list because the file gives a
  // bare word, while the record holds a list of one.
  const std::string theirs = result.out.substr(result.out.find('|'));
  const std::string mine = "|" + canonical(YamlValue(config.getNames())) + "|" + canonical(YamlValue(config.getFamilies())) +
                           "|" + canonical(YamlValue(config.getGains())) + "|" + canonical(YamlValue(*config.getUserData())) +
                           "|" + canonical(YamlValue(config.getPlugins()[0].getProps()));
  EXPECT_EQ(mine, theirs);
  EXPECT_EQ(config.getFeedbackFrequency(), 100.0);
  EXPECT_EQ(config.getCommandLifetime(), 0.25);
  EXPECT_EQ(config.getKinml(), "arm.kinml");
  ASSERT_EQ(config.getPlugins().size(), 2U);
  EXPECT_EQ(config.getPlugins()[0].toString(), "RobotConfig.Plugin(name=logger, type=csv, props={name=logger, type=csv, rate=5})");
  EXPECT_EQ(config.getPlugins()[1].getName(), "12");
  EXPECT_TRUE(config.getPlugins()[1].getProps().front().value.isNumber()) << "props keep the value as written";
  EXPECT_EQ(config.getOrigin(), urlOf(file));
}

TEST_F(RobotConfigTest, TextFormOfAFreshRecordAndEqualityOfTwoLoads) {
  const std::string text = "names: [a, b]\nfamilies: F\nversion: 1.1.0\n";
  const RobotConfig first = parse(text);
  EXPECT_EQ(first.toString(), "RobotConfig(origin=" + urlOf(dir_ / "robots/r1/config.yaml") +
                                  ", version=1.1, names=[a, b], families=[F], feedbackFrequency=NaN, "
                                  "commandLifetime=NaN, kinml=null, gains={}, plugins=[], userData=null)");
  const RobotConfig second = parse(text);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.hashCode(), second.hashCode());
  // A `user_data` key with no value is not the same as no key: the first gives an empty map, the
  // second null, and the records differ.
  EXPECT_FALSE(first == parse("names: [a, b]\nfamilies: F\nversion: 1.1.0\nuser_data:\n"));
  // The offset comes from the first record's text. It fits this one too because both origins are
  // the same URL and so equally long.
  EXPECT_EQ(parse("version: 1.1\nuser_data:\n").toString().substr(first.toString().find(", version")),
            ", version=1.1, names=[], families=[], feedbackFrequency=NaN, commandLifetime=NaN, kinml=null, gains={}, "
            "plugins=[], userData={})");
}

TEST_F(RobotConfigTest, TheVersionIsReadFirstAndThroughItsText) {
  EXPECT_EQ(parse("version: 1.1\n").getVersion(), util::SemanticVersion(1, 1, 0));
  EXPECT_EQ(parse("version: 1\n").getVersion()->toString(), "1.0");
  ::testing::internal::CaptureStderr();
  // 1.2.3 is a newer minor version than the supported 1.1, so the load succeeds but warns on
  // standard error. The patch number stays in the text form, whereas 1.1.0 prints as 1.1.
  EXPECT_EQ(parse("version: 1.2.3\n").getVersion()->toString(), "1.2.3");
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("version '1.2.3'. Some features"), std::string::npos);
  // Before the version line, a gated key is judged by it.
  EXPECT_EQ(parse("feedback_frequency: 5\nversion: 1.1\n").getFeedbackFrequency(), 5.0);
  // Keys such as `names` need no version, so the field just stays unset; only validation insists
  // on one.
  EXPECT_FALSE(parse("names: arm\n").getVersion().has_value());
  EXPECT_EQ(parse("names: arm\n").getNames(), YamlList{YamlValue("arm")});
}

TEST_F(RobotConfigTest, NumbersAcceptTextsOfTheirOwn) {
  const auto frequency = [&](const std::string& value) {
    return parse("version: 1.1\nfeedback_frequency: " + value + "\n").getFeedbackFrequency();
  };
  EXPECT_EQ(frequency("100"), 100.0);
  EXPECT_EQ(frequency("inf"), HUGE_VAL);
  EXPECT_EQ(frequency("-Infinity"), -HUGE_VAL);
  // The quotes make this a YAML string with blanks around the number. They are ignored, and the
  // text still reads as 2500.
  EXPECT_EQ(frequency("'  2.5e3 '"), 2500.0);
  EXPECT_EQ(frequency(".inf"), HUGE_VAL);
  // NaN compares unequal even to itself, so it needs `isnan` instead of `EXPECT_EQ`.
  EXPECT_TRUE(std::isnan(frequency("nan")));
  EXPECT_TRUE(std::isnan(frequency("NaN")));
  EXPECT_EQ(frequency("0x10"), 16.0);
}

TEST_F(RobotConfigTest, NewerMinorVersionsWarnAndSkipUnknownKeys) {
  ::testing::internal::CaptureStderr();
  // The version stands last in the file, yet its warning is expected before the one for `colour`:
  // it is settled before the other keys are judged. With version 1.1 the same key would end the
  // load, as the failure table shows.
  const RobotConfig config = parse("colour: red\nnames: arm\nversion: 1.2\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "This API supports robot config version '1.1'. Please upgrade your API to fully parse version '1.2'. "
            "Some features may not be available.\n"
            "Ignoring unknown field 'colour' with value 'red'\n");
  EXPECT_EQ(config.getNames().size(), 1U);
}

// References start from the file's own directory, robots/r1, so "l.xml" lands in robots/r1 and
// "../r.xml" one level up, in robots. An absolute path and a null entry pass through unchanged.
// None of the named files is created, so resolving them must not depend on their existence.
TEST_F(RobotConfigTest, TryReadFileResolvesPathsAgainstTheFileAndValidates) {
  const fs::path file = write(
      "version: 1.1\nnames: [a, b, c]\nfamilies: F\nkinml: ../common/arm.kinml\n"
      "gains: {left: l.xml, right: ../r.xml, abs: /opt/g.xml, none: ~}\n");
  const RobotConfig config = RobotConfig::tryReadFile(file);
  const std::string robots = (dir_ / "robots").string();
  EXPECT_EQ(config.getKinml(), robots + "/common/arm.kinml");
  EXPECT_EQ(mapText(config.getGains()), "{left=" + robots + "/r1/l.xml, right=" + robots + "/r.xml, abs=/opt/g.xml, none=null}");
  // `gains` may also be a single file instead of a map; the record then holds it as one entry,
  // resolved in the same way.
  EXPECT_EQ(parse("gains: gains/arm.xml\n").relativizePaths().getGains().front().value.text(), robots + "/r1/gains/arm.xml");
  // Absolute paths stay as they are when resolved again.
  RobotConfig again = config;
  EXPECT_EQ(again.relativizePaths(), config);
  EXPECT_FALSE(parse("kinml:\n").relativizePaths().getKinml().has_value());
}

// Sanitizers add memory of their own, so in such builds only the bound on peak memory is skipped;
// the results and the processor time are still checked.
constexpr bool kPlainAllocator = !vaxo::testing::kSanitized;

// The figures of one forked run. The code stays -1 when the child did not exit by itself, for
// example when a signal ended it, so a crash cannot pass for the 0 of success.
struct ChildCost {
  long growthKiB = 0;  // peak resident memory above that of an idle child
  int code = -1;       // body's result
  double seconds = 0;  // processor time, user and system
};

// What a child that runs body costs, its peak resident memory taken above
// that of one that does not; the child's exit code is body's.
ChildCost costOf(const std::function<int()>& body) {
  // Peak resident memory is a high-water mark that never falls within a process, so each
  // measurement needs a new child. `_exit` leaves without running the exit handlers or flushing
  // the output buffers copied from the parent. `wait4` reports the usage of this one child, not
  // the sum over all children so far.
  const auto run = [](const std::function<int()>& work) {
    const pid_t child = fork();
    if (child == 0) _exit(work());
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return ChildCost{usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                     seconds(usage.ru_utime) + seconds(usage.ru_stime)};
  };
  const ChildCost idle = run([] { return 0; });
  ChildCost busy = run(body);
  // A forked child starts with pages shared from the parent, including any large text the test
  // still holds, and they count towards its peak. The idle child has the same start, so the
  // difference is what the body added. Processor time is left as measured.
  busy.growthKiB -= idle.growthKiB;
  return busy;
}

// A file of that many names, module_1000000 and up.
std::string manyNames(std::size_t names) {
  std::string text = "version: 1.1\nfamilies: [Arm]\nnames:\n";
  // Counting from 1,000,000 keeps every number at seven digits, so each line is 19 bytes long and
  // the file grows evenly with the count.
  for (std::size_t i = 0; i < names; ++i) text += "  - module_" + std::to_string(1'000'000 + i) + "\n";
  return text;
}

TEST_F(RobotConfigTest, AManyModuleFileTakesMemoryInProportionToItsSize) {
  constexpr std::size_t kNames = 655'358;
  // The division rounds down: 655,358 / 8 gives 81,919 names. The check in the child uses the same
  // expression, so both agree.
  const std::string eighth = manyNames(kNames / 8);
  const fs::path eighthFile = write(eighth, "robots/r1/eighth.yaml");
  const auto readsEighth = [&] { return RobotConfig::parseURL(urlOf(eighthFile)).getNames().size() == kNames / 8 ? 0 : 1; };
  const ChildCost eighthCost = costOf(readsEighth);
  EXPECT_EQ(eighthCost.code, 0);
  const std::string text = manyNames(kNames);
  const fs::path file = write(text);
  const auto readsAll = [&] {
    const RobotConfig config = RobotConfig::parseURL(urlOf(file));
    // The last name proves that the list is complete to its end: 1,000,000 + 655,357 = 1,655,357.
    // The result becomes the child's exit code, hence 0 for success.
    return config.getNames().size() == kNames && config.getNames().back().text() == "module_1655357" ? 0 : 1;
  };
  const ChildCost cost = costOf(readsAll);
  EXPECT_EQ(cost.code, 0);
  // Eight times the names cost about eight times the processor time, give
  // or take the caches; each side the least of three runs, so that one
  // slowed by other work does not decide.
  const auto least = [](const ChildCost& first, const std::function<int()>& body) {
    return std::min(first.seconds, vaxo::testing::leastOf(2, [&] { return costOf(body).seconds; }));
  };
  const double eighthSeconds = least(eighthCost, readsEighth);
  const double seconds = least(cost, readsAll);
  // Linear growth would give a factor of 8 and quadratic growth about 64, so 24 leaves threefold
  // room for noise and still catches the latter. The added 0.05 s covers very short runs: an
  // eighth taking 0.1 s allows 2.45 s.
  EXPECT_LT(seconds, 24.0 * eighthSeconds + 0.05) << seconds << " s, " << eighthSeconds << " s for an eighth";
  const long growth = cost.growthKiB;
  const long fileKiB = static_cast<long>(text.size() / 1024);
  RecordProperty("peak_growth_kib", std::to_string(growth));
  if (kPlainAllocator) {
    // The bytes, their values and one list of names, never a second copy.
    EXPECT_LT(growth, 7 * fileKiB) << "file " << fileKiB << " KiB";
  }
}

// The whole key has to match, not just a part: a trailing line break makes "x\n" invalid, and so
// do letters outside ASCII, such as the two bytes of the last case.
TEST_F(RobotConfigTest, ValidKeys) {
  for (const char* key : {"_x", "x_1", "X", "abc_DEF_09"}) EXPECT_TRUE(RobotConfig::isValidKey(key)) << key;
  for (const char* key : {"", "a-b", "1st", "a b", "x\n", "\xC3\xA9"}) EXPECT_FALSE(RobotConfig::isValidKey(key)) << key;
}

enum class Kind { Argument, State, NullArgument, Io, Type, NumberFormat, Syntax };

// One bad file and the error it must end in. For the kinds Type and Syntax, `message` is only the
// beginning of the first line; for the others it is the full text.
struct Failure {
  std::string text;  // the file's contents
  Kind kind;
  std::string message;  // "@" stands for the file's location
  // The line that follows the message: nothing, "file" for the file alone,
  // or "key 'k'" for the file and the top-level key k.
  std::string where;
  bool validated = false;  // through tryReadFile rather than parseURL
};


// GoogleTest finds this function by its name and uses it to show the parameter. "1: x\nversion:
// 1.1\n" prints as "1: x; version: 1.1", and a file of nothing but line breaks as "(empty)".
void PrintTo(const Failure& f, std::ostream* os) {
  // One line per file: the line breaks become "; ".
  std::string text = f.text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty()) *os << "(empty)";
  for (char c : text) {
    if (c == '\n') {
      *os << "; ";
    } else {
      *os << c;
    }
  }
  if (f.validated) *os << " (validated)";
}
// The fixture already derives from `Test`, so the parameter comes in through `WithParamInterface`;
// `TestWithParam` would bring in a second `Test` base.
class RobotConfigFailureTest : public RobotConfigTest, public ::testing::WithParamInterface<Failure> {};

// `dynamic_cast` also accepts derived classes and the first match wins, so a class that derives
// from another one listed here has to be tested before it.
Kind kindOf(const std::exception& e) {
  if (dynamic_cast<const util::NumberFormatError*>(&e) != nullptr) return Kind::NumberFormat;
  if (dynamic_cast<const util::NullArgumentError*>(&e) != nullptr) return Kind::NullArgument;
  if (dynamic_cast<const util::IllegalArgumentError*>(&e) != nullptr) return Kind::Argument;
  if (dynamic_cast<const util::IllegalStateError*>(&e) != nullptr) return Kind::State;
  if (dynamic_cast<const util::IoError*>(&e) != nullptr) return Kind::Io;
  if (dynamic_cast<const YamlTypeError*>(&e) != nullptr) return Kind::Type;
  if (dynamic_cast<const YamlSyntaxError*>(&e) != nullptr) return Kind::Syntax;
  return Kind::Io;
}

TEST_P(RobotConfigFailureTest, EndsTheLoadWithItsKindAndText) {
  const Failure& c = GetParam();
  const fs::path file = write(c.text);
  std::string expected = c.message;
  // Only the first "@" is replaced, so a message may name the location once. The message gets the
  // URL, while the line after it gets the plain path.
  if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, urlOf(file));
  std::string where;
  if (!c.where.empty()) where = "\n  in " + file.string() + (c.where == "file" ? "" : ", " + c.where);
  try {
    if (c.validated) {
      RobotConfig::tryReadFile(file);
    } else {
      RobotConfig::parseURL(urlOf(file));
    }
    // `FAIL` records the failure and returns from the test, so a load that wrongly succeeds does
    // not go on to the checks in the handler.
    FAIL() << "loaded";
  } catch (const std::exception& e) {
    EXPECT_EQ(kindOf(e), c.kind) << e.what();
    const std::string message = e.what();
    if (c.kind == Kind::Type || c.kind == Kind::Syntax) {
      EXPECT_EQ(message.rfind(expected, 0), 0U) << message;
      // The first line break must be the one that opens `where`, which keeps the unquoted rest of
      // the message on a single line. Rows of these two kinds therefore need a `where`: without
      // one the search finds nothing and the comparison fails.
      EXPECT_EQ(message.find('\n'), message.size() - where.size()) << message;
      EXPECT_TRUE(message.ends_with(where)) << message;
    } else {
      EXPECT_EQ(message, expected + where);
    }
  }
}

// Without a version, a known key that depends on one, such as `feedback_frequency`, gets the same
// message as a key nobody knows.
const std::string kUnknown =
    "Encountered unknown field for an unknown version. Please specify the file version on the first line.";
// The version is checked before the value: "[not, a, number]" under version 1.0 ends with this
// message and not with a number error. It also holds when the version line comes after the key.
const std::string kTooOld = "The robot config file specifies version '1.0' but uses features that were introduced in '1.1'";
// Each row adds the offending key in single quotes, so an empty key ends the message with ''.
const std::string kBadKey =
    "Keys must be alphanumeric with optional underscores and do not start with a number. Encountered invalid key ";

// Rows marked true go through validation, whose errors name the file but no key. Its order shows
// in the rows: a file with only a version fails on the names, though it lacks families too. Three
// names with two families fail on the count, while two with two pass it and reach the check for a
// missing version.
INSTANTIATE_TEST_SUITE_P(
    Files, RobotConfigFailureTest,
    ::testing::Values(
        Failure{"", Kind::Io, "YAML file is empty: @", ""}, Failure{"{}\n", Kind::Io, "YAML file is empty: @", ""},
        Failure{"# nothing\n", Kind::Io, "YAML file is empty: @", ""},
        Failure{"[a, b]\n", Kind::Type, "The document must be a map", "file"},
        Failure{"just text\n", Kind::Type, "The document must be a map", "file"},
        Failure{"1: x\nversion: 1.1\n", Kind::Type, "A top-level key must be text", "file"},
        Failure{"a: [\n", Kind::Syntax, "Invalid YAML at line", "file"}, Failure{"a: 1\n---\nb: 2\n", Kind::Syntax, "expected a single", "file"},
        Failure{"version: x.1\n", Kind::Argument, "Version must be a semantic version string, e.g., 'major.minor'. Found: x.1", "key 'version'"},
        Failure{"version: 2.0\n", Kind::Argument,
                "This API supports robot config version '1.1'. Please update your API to parse version '2.0' files.", "key 'version'"},
        Failure{"version: 1.0\nfeedback_frequency: 100\n", Kind::Argument, kTooOld, "key 'feedback_frequency'"},
        Failure{"version: 1.0\ncommand_lifetime: [not, a, number]\n", Kind::Argument, kTooOld, "key 'command_lifetime'"},
        Failure{"command_lifetime: 0.25\nversion: 1.0\n", Kind::Argument, kTooOld, "key 'command_lifetime'"},
        Failure{"feedback_frequency: 1\n", Kind::State, kUnknown, "key 'feedback_frequency'"},
        Failure{"version: 1.1\nfeedback_frequency: fast\n", Kind::NumberFormat, "For input string: \"fast\"", "key 'feedback_frequency'"},
        Failure{"version: 1.1\ncommand_lifetime:\n", Kind::NumberFormat, "For input string: \"null\"", "key 'command_lifetime'"},
        Failure{"names: {a: 1}\n", Kind::Argument, "Expected string or list of strings", "key 'names'"},
        Failure{"families:\n", Kind::Argument, "Expected string or list of strings", "key 'families'"},
        Failure{"gains: [a.xml]\n", Kind::Argument, "Expected file or list of named gains. Found: [a.xml]", "key 'gains'"},
        Failure{"gains: 12\n", Kind::Argument, "Expected file or list of named gains. Found: 12", "key 'gains'"},
        Failure{"user_data: [1, 2]\n", Kind::Argument, "Expected list of key:value pairs. Found: [1, 2]", "key 'user_data'"},
        Failure{"plugins: logger\n", Kind::Argument, "Expected map or list of maps", "key 'plugins'"},
        Failure{"plugins: [{name: a}, logger]\n", Kind::Argument, "Expected list of maps, but found: text", "key 'plugins'"},
        Failure{"plugins: [~]\n", Kind::Argument, "Expected list of maps, but found: null", "key 'plugins'"},
        Failure{"plugins: {1: x}\n", Kind::Type, "A plugin key must be text", "key 'plugins'"},
        Failure{"colour: red\n", Kind::State, kUnknown, "key 'colour'"},
        Failure{"version: 1.1.0\ncolour: red\n", Kind::Argument, "Encountered unsupported key 'colour' with value 'red'", "key 'colour'"},
        Failure{"version: 1.0\ncolour:\n", Kind::Argument, "Encountered unsupported key 'colour' with value 'null'", "key 'colour'"},
        Failure{"version: 1.1.0\n", Kind::Argument, "Names must not be empty", "file", true},
        Failure{"version: 1.1\nnames: a\n", Kind::Argument, "Families must not be empty", "file", true},
        Failure{"version: 1.1\nnames: [a, b, c]\nfamilies: [F, G]\n", Kind::Argument,
                "Families must be singular or match the number of names", "file", true},
        Failure{"names: [a, b]\nfamilies: [F, G]\n", Kind::Argument, "Version must be set", "file", true},
        Failure{"version: 1.1\nnames: a\nfamilies: F\nuser_data: {1st: x}\n", Kind::Argument, kBadKey + "'1st'", "file", true},
        Failure{"version: 1.1\nnames: a\nfamilies: F\ngains: {a-b: x.xml}\n", Kind::Argument, kBadKey + "'a-b'", "file", true},
        Failure{"version: 1.1\nnames: a\nfamilies: F\nplugins: {name: p, '': 1}\n", Kind::Argument, kBadKey + "''", "file", true},
        Failure{"version: 1.1\nnames: a\nfamilies: F\nuser_data: {2: x}\n", Kind::Type, "A key must be text", "file", true},
        Failure{"version: 1.1\nnames: a\nfamilies: F\ngains: {a: [x]}\n", Kind::Type, "A gains file must be text", "file", true},
        Failure{"version: 1.1\nnames: a\nfamilies: F\nkinml: a b.kinml\n", Kind::Argument,
                "Illegal character in path at index 1: a b.kinml", "file", true}));

TEST_F(RobotConfigTest, LocationsThatCannotBeRead) {
  // Runs the load and compares the whole message, so any extra text fails, such as a trailing line
  // with the file's location.
  const auto failsWith = [](const std::function<void()>& load, const std::string& message) {
    try {
      load();
      ADD_FAILURE() << "loaded";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), message);
    }
  };
  failsWith([] { RobotConfig::parseURL(std::nullopt); }, "invalid input: null");
  const std::string missing = (dir_ / "missing.yaml").string();
  failsWith([&] { RobotConfig::parseURL(fileUrlOf(missing)); }, missing + " (No such file or directory)");
  failsWith([&] { RobotConfig::parseURL(fileUrlOf(dir_.string())); }, dir_.string() + " (Is a directory)");
  const std::string fifo = (dir_ / "fifo").string();
  // Opening a FIFO for reading normally blocks until a writer arrives, and none does here. The
  // reader has to refuse it without waiting, or this test would hang instead of failing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  failsWith([&] { RobotConfig::parseURL(fileUrlOf(fifo)); }, fifo + " (Not a regular file)");
  failsWith([] { RobotConfig::parseURL("http://example.invalid/r.yaml"); },
            "Cannot read http://example.invalid/r.yaml: URI scheme is not \"file\": http://example.invalid/r.yaml");
  // `tryReadFile` gives one message for a directory, a FIFO and a missing file, where `parseURL`
  // above tells the three apart.
  for (const fs::path& path : {dir_, fs::path(fifo), fs::path(missing)}) {
    failsWith([&] { RobotConfig::tryReadFile(path); }, "file is not a regular file");
  }
  // A record that was not loaded from anywhere has no origin, so there is nothing to resolve its
  // paths against.
  failsWith([] { RobotConfig().relativizePaths(); }, "origin: null");
}

}  // namespace
}  // namespace vaxo::core::io::yaml
