// The lookup and the gateway on generated host shapes (tests/support/
// host_shapes.py): networks from /8 to /32, with and without a broadcast
// address, with peers, several per interface, on one or two links, and for
// the gateway an address added and one removed while it runs. What each
// shape must give is computed from the kernel's own view (`ip -j addr`) in
// the namespaces, never listed by hand. Each seed is a test of its own, a
// few shapes each, in a private network namespace under a user's limits
// (1,024 open files, umask 077); they skip where namespaces cannot be made.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "private_network.hpp"
#include "subprocess.hpp"

namespace {

using vaxo::testing::ProcessResult;

const std::string kScript = std::string(VAXO_TEST_SUPPORT_SOURCE) + "/host_shapes.py";

struct Seeded {
  const char* mode;
  int seed;
  int shapes;
};

void PrintTo(const Seeded& p, std::ostream* os) { *os << p.mode << " seed " << p.seed << ", " << p.shapes << " shapes"; }

class HostShapesTest : public vaxo::testing::PrivateNetworkTest<Seeded> {};

TEST_P(HostShapesTest, EveryShapeGivesWhatTheKernelsViewSays) {
  const Seeded& p = GetParam();
  // Under a user's limits: Debian's soft limit of open files, umask 077.
  std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -n 1024 && umask 077 && exec \"$0\" \"$@\"",
                                   "/usr/bin/python3", kScript, p.mode, std::to_string(p.seed),
                                   std::to_string(p.shapes), VAXO_BINARY};
  if (std::string(p.mode) == "gateway") {
    argv.insert(argv.end(), {VAXO_GATEWAY, VAXO_GATEWAY_CLIENT, VAXO_TEST_SUPPORT_SOURCE});
  }
  const ProcessResult r = vaxo::testing::runInPrivateNetwork(argv, std::chrono::seconds(150));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostShapesTest,
                         ::testing::Values(Seeded{"lookup", 1, 4}, Seeded{"lookup", 2, 4}, Seeded{"lookup", 3, 4},
                                           Seeded{"gateway", 1, 3}, Seeded{"gateway", 2, 3},
                                           Seeded{"gateway", 3, 3}),
                         [](const ::testing::TestParamInfo<Seeded>& info) {
                           return std::string(info.param.mode) + "_seed" + std::to_string(info.param.seed);
                         });

}  // namespace
