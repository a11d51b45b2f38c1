// The READMEs as a user follows them: readme_commands.py runs every command
// line of README.md and examples/README.md through the built launcher, from
// a copy of examples/, inside the private network of scripts/private-network
// where scripts/with-imitation serves three simulated modules on 192.0.2.2,
// the address the READMEs give (skipped where network namespaces cannot be
// made). The sample log's MAT conversion is read back by scipy, and every
// sample by an independent reader of its format.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;
using vaxo::testing::TempDirectory;

const std::string kVaxo = VAXO_BINARY;
const std::string kRoot = VAXO_SOURCE_ROOT;
const std::string kRunner = std::string(VAXO_TEST_SOURCE) + "/readme_commands.py";
// scripts/private-network's exit code where it cannot make namespaces.
constexpr int kNoNamespaces = 3;

class ExamplesReadmeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ExamplesReadmeTest, EveryCommandLineDoesWhatTheReadmeSays) {
  const ProcessResult result =
      runProcess({kRoot + "/scripts/private-network", kRoot + "/scripts/with-imitation", kVaxo, "J1,J2,J3", "Arm",
                  "/usr/bin/python3", kRunner, kVaxo, kRoot, GetParam()},
                 {}, std::chrono::seconds(280));
  if (result.exitCode == kNoNamespaces) GTEST_SKIP() << result.err;
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(Readmes, ExamplesReadmeTest, ::testing::Values("README.md", "examples/README.md"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "Top" : "Examples");
                         });

// The sample's three modules, 150 group feedbacks 20 ms apart, and the
// triangle wave of its positions: module i at (i + 1) x step / 64 rad.
TEST(SampleLogPeerTest, ScipyReadsTheSampleLogsFeedback) {
  const TempDirectory work;
  const ProcessResult converted =
      runProcess({kVaxo, "log", "convert", "-i", kRoot + "/examples/run.vaxolog", "-o", work.path().string()});
  ASSERT_EQ(converted.exitCode, 0) << converted.out << converted.err;
  const std::string check = R"(
import sys
import numpy, scipy.io
m = scipy.io.loadmat(sys.argv[1])
time, position = m["time"].ravel(), m["position"]
assert position.shape == (150, 3), position.shape
assert numpy.allclose(numpy.diff(time), 0.02), time[:5]
assert abs(time[0] - 0.0202) < 1e-9, time[0]
step = numpy.arange(150) % 100
ramp = numpy.where(step < 50, step, 100 - step) / 64.0
for module in range(3):
    assert numpy.allclose(position[:, module], ramp * (module + 1)), (module, position[:5, module])
)";
  const ProcessResult read = runProcess({"/usr/bin/python3", "-c", check, work.file("run.mat").string()});
  EXPECT_EQ(read.exitCode, 0) << read.out << read.err;
}

// Each sample as an independent reader from Debian takes it (libxml2's
// xmllint, urdfdom's check_urdf, Python's json, PyYAML and Pillow): the samples are
// valid files of their formats, not only what our readers accept.
struct PeerCase {
  const char* sample;
  std::vector<std::string> peer;  // the sample's path is appended
};

void PrintTo(const PeerCase& peerCase, std::ostream* out) { *out << peerCase.sample; }

class ExampleFilesPeerTest : public ::testing::TestWithParam<PeerCase> {};

TEST_P(ExampleFilesPeerTest, AnIndependentReaderTakesTheSample) {
  std::vector<std::string> argv = GetParam().peer;
  argv.push_back(kRoot + "/examples/" + GetParam().sample);
  const ProcessResult result = runProcess(argv);
  EXPECT_EQ(result.exitCode, 0) << GetParam().sample << "\n" << result.out << result.err;
}

const std::vector<std::string> kXmllint{"/usr/bin/xmllint", "--noout"};

INSTANTIATE_TEST_SUITE_P(
    Samples, ExampleFilesPeerTest,
    ::testing::Values(PeerCase{"gains.xml", kXmllint}, PeerCase{"safety.xml", kXmllint},
                      PeerCase{"motor_driver.xml", kXmllint}, PeerCase{"robot.urdf", {"/usr/bin/check_urdf"}},
                      PeerCase{"mobile_layout.json", {"/usr/bin/python3", "-m", "json.tool"}},
                      PeerCase{"robot.yaml",
                               {"/usr/bin/python3", "-c",
                                "import sys, yaml; d = yaml.safe_load(open(sys.argv[1])); "
                                "assert d['names'] == ['J1', 'J2', 'J3'] and d['families'] == ['Arm'], d"}},
                      PeerCase{"meshes/base.png",
                               {"/usr/bin/python3", "-c",
                                "import sys; from PIL import Image; i = Image.open(sys.argv[1]); i.load(); "
                                "assert i.size == (8, 8), i.size"}}),
    [](const ::testing::TestParamInfo<PeerCase>& info) {
      std::string name = info.param.sample;
      for (char& c : name) {
        if (c == '.' || c == '/') c = '_';
      }
      return name;
    });

}  // namespace
