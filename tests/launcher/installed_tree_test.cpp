// The tree that `cmake --install` lays out, as a user receives it: stripped
// binaries, one copy of the program in lib/lumetra.so, and the launchers
// vaxo, vaxo-gateway and vaxo-gateway-client that run it, the gateway
// relaying on 127.0.0.1 to a simulator of the same installation.
#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "loopback_peer.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "sub_header_frames.hpp"
#include "subprocess.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vaxo::testing::ChildProcess;
using vaxo::testing::runProcess;

const char* const kBinaries[] = {"bin/vaxo", "bin/vaxo-gateway", "bin/vaxo-gateway-client", "lib/lumetra.so"};

class InstalledTreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/vaxo-installed-XXXXXX";
    prefix_ = new fs::path(mkdtemp(pattern));
    // The user's road: the install rules as they are, without --strip.
    const auto r = runProcess({VAXO_CMAKE, "--install", VAXO_BUILD_DIR, "--prefix", prefix_->string()}, {}, 120s);
    installed_ = r.exitCode == 0;
    if (!installed_) std::cerr << r.out << r.err;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*prefix_);
    delete prefix_;
  }
  void SetUp() override { ASSERT_TRUE(installed_) << "cmake --install failed"; }

  static std::string path(const std::string& relative) { return (*prefix_ / relative).string(); }

  static fs::path* prefix_;
  static bool installed_;
};

fs::path* InstalledTreeTest::prefix_ = nullptr;
bool InstalledTreeTest::installed_ = false;

TEST_F(InstalledTreeTest, BinariesAreStrippedAndTheGatewaysAreLaunchers) {
  std::uintmax_t total = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(*prefix_)) {
    if (entry.is_regular_file() && !entry.is_symlink()) total += entry.file_size();
  }
  std::cout << "installed tree: " << total << " bytes\n";
  for (const char* binary : kBinaries) {
    const auto size = fs::file_size(path(binary));
    std::cout << "  " << binary << ": " << size << " bytes\n";
    const auto sections = runProcess({VAXO_READELF, "-S", "-W", path(binary)});
    ASSERT_EQ(sections.exitCode, 0) << sections.err;
    EXPECT_EQ(sections.out.find(".debug_"), std::string::npos) << binary << " keeps debug information";
    EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << binary << " keeps its symbol table";
  }
#if !VAXO_SANITIZED
  // The gateway launchers hold no program code of their own: they are the
  // size of the launcher, a few pages, not a second copy of the library.
  for (const char* launcher : {"bin/vaxo-gateway", "bin/vaxo-gateway-client"}) {
    EXPECT_LT(fs::file_size(path(launcher)), 64U * 1024U) << launcher;
    const auto needed = runProcess({VAXO_READELF, "-d", path(launcher)});
    EXPECT_EQ(needed.out.find("lumetra"), std::string::npos) << "lumetra.so is loaded, not linked";
    EXPECT_EQ(needed.out.find("libstdc++"), std::string::npos) << launcher;
  }
  EXPECT_LT(total, fs::file_size(path("lib/lumetra.so")) + 256U * 1024U) << "one copy of the program";
#endif
}

TEST_F(InstalledTreeTest, VaxoRuns) {
  const auto r = runProcess({path("bin/vaxo"), "--version"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "VAXO CLI v1.22.0-SNAPSHOT\n");
  EXPECT_EQ(r.err, "");
}

// app.version is no part of vaxo --version: the installation's simulated
// modules report it as their firmware, with the revision's suffix.
TEST_F(InstalledTreeTest, TheSimulatorsFirmwareIsTheInstallationsVersion) {
  const fs::path properties = path("lib/app/app.properties");
  fs::create_directories(properties.parent_path());
  std::ofstream(properties) << "app.version=2.5\napp.revision=7\n";
  struct Removed {
    fs::path file;
    ~Removed() { fs::remove(file); }
  } removed{properties};
  const auto version = runProcess({path("bin/vaxo"), "--version"});
  EXPECT_EQ(version.out, "VAXO CLI v1.22.0-7\n") << version.err;

  char pattern[] = "/tmp/vaxo-installed-home-XXXXXX";
  const fs::path home = mkdtemp(pattern);
  const std::uint16_t port = vaxo::testing::freeUdpPort();
  ChildProcess simulator({path("bin/vaxo"), "imitation", "--localhost", "-p", std::to_string(port), "-n", "A", "-f",
                          "F", "--senderid", "1"},
                         {"XDG_CONFIG_HOME=" + home.string()});
  ASSERT_TRUE(simulator.waitForOutput("Starting UDP server on port: ", 10s)) << simulator.err();
  vaxo::protocol::protos::core::RootMessage request;
  request.setRequestFirmwareInfo(true);
  vaxo::testing::LoopbackPeer client;
  // The server may start reading a moment after it says so.
  std::optional<vaxo::testing::LoopbackPeer::Datagram> datagram;
  for (int attempt = 0; attempt < 5 && !datagram; ++attempt) {
    client.sendTo(port, vaxo::testing::frameOf(request, 16383));
    datagram = client.receive(1000);
  }
  ASSERT_TRUE(datagram.has_value()) << simulator.err();
  const vaxo::testing::DecodedFrame reply = vaxo::testing::decodeFrame(datagram->bytes);
  EXPECT_EQ(reply.message.getFirmwareInfo().getRevision().toString(), "2.5-7");
  simulator.signal(SIGINT);
  EXPECT_EQ(simulator.wait(5s), 0) << simulator.err();
  fs::remove_all(home);
}

TEST_F(InstalledTreeTest, GatewayClientWithoutTargetsPrintsItsUsageAndEndsWithStatusTwo) {
  const auto r = runProcess({path("bin/vaxo-gateway-client")});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_TRUE(r.out.starts_with("This program connects to devices at the specified ips and ports, and\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nYou must specify at least one target address\n")) << r.out;
}

TEST_F(InstalledTreeTest, GatewayRelaysToTheSimulator) {
  char pattern[] = "/tmp/vaxo-installed-home-XXXXXX";
  const fs::path home = mkdtemp(pattern);
  const std::uint16_t modulePort = vaxo::testing::freeUdpPort();
  ChildProcess simulator({path("bin/vaxo"), "imitation", "--localhost", "-p", std::to_string(modulePort), "-n",
                          "Installed", "-f", "Side", "--senderid", "1"},
                         {"XDG_CONFIG_HOME=" + home.string()});
  ASSERT_TRUE(simulator.waitForOutput("Starting UDP server on port: ", 10s)) << simulator.err();

  const std::uint16_t gatewayPort = vaxo::testing::freeUdpPort();
  ChildProcess gateway({path("bin/vaxo-gateway"), std::to_string(gatewayPort), "127.0.0.1:" + std::to_string(modulePort)});
  ASSERT_TRUE(gateway.waitForOutput("Server is locally reachable at: ", 10s)) << gateway.out() << gateway.err();
  std::this_thread::sleep_for(100ms);

  vaxo::protocol::protos::core::RootMessage request;
  request.setRequestSettings(true);
  vaxo::testing::LoopbackPeer client;
  client.sendTo(gatewayPort, vaxo::testing::frameOf(request, 16383));
  const auto datagram = client.receive(3000);
  ASSERT_TRUE(datagram.has_value()) << gateway.err();
  const vaxo::testing::DecodedFrame reply = vaxo::testing::decodeFrame(datagram->bytes);
  EXPECT_EQ(reply.message.getSettings().getName().getName().toString(), "Installed");
  EXPECT_GE(reply.header.getSourceSubAddress(), 1);

  gateway.signal(SIGINT);
  EXPECT_EQ(gateway.wait(5s), 0) << gateway.err();
  EXPECT_TRUE(gateway.out().ends_with("Closing\n")) << gateway.out();
  simulator.signal(SIGINT);
  EXPECT_EQ(simulator.wait(5s), 0) << simulator.err();
  fs::remove_all(home);
}

}  // namespace
