#include "gui/tools/cli/imitation/imitation_cli.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <thread>

#include "child_process.hpp"
#include "gui/tools/cli/parser/command_line.hpp"
#include "loopback_peer.hpp"
#include "private_network.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "resource_usage.hpp"
#include "sub_header_frames.hpp"

namespace vaxo::gui::tools::cli::imitation {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using protocol::protos::core::RootMessage;
using vaxo::testing::ChildProcess;
using vaxo::testing::decodeFrame;
using vaxo::testing::frameOf;
using vaxo::testing::LoopbackPeer;
using vaxo::testing::ProcessResult;

struct Reply {
  std::int32_t source = 0;
  RootMessage message;
};

// The replies of every module to one info request sent to all of them.
std::vector<Reply> askAll(std::uint16_t port, std::size_t expected) {
  LoopbackPeer client;
  RootMessage request;
  request.setRequestSettings(true).setRequestHardwareInfo(true);
  std::vector<Reply> replies;
  for (int attempt = 0; attempt < 5 && replies.size() < expected; ++attempt) {
    replies.clear();
    client.sendTo(port, frameOf(request, 16383));
    while (replies.size() < expected) {
      const auto datagram = client.receive(1000);
      if (!datagram) break;
      auto frame = decodeFrame(datagram->bytes);
      replies.push_back({frame.header.getSourceSubAddress(), std::move(frame.message)});
    }
  }
  return replies;
}

// A per-user store of the test's own.
class ImitationProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vaxo-imitation-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    port_ = vaxo::testing::freeUdpPort();
  }
  void TearDown() override { fs::remove_all(home_); }

  std::vector<std::string> env() const { return {"XDG_CONFIG_HOME=" + home_.string()}; }
  fs::path prefsFile() const { return home_ / "vaxo/prefs/vaxo/gui/tools/cli/imitation/prefs.properties"; }

  std::unique_ptr<ChildProcess> start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {VAXO_LAUNCHER, "imitation", "--localhost", "-p", std::to_string(port_)});
    auto child = std::make_unique<ChildProcess>(arguments, env());
    EXPECT_TRUE(child->waitForOutput("Starting UDP server on port: " + std::to_string(port_) + "\n", 10s))
        << child->out() << child->err();
    return child;
  }

  // Ends a running simulator with an end request; it must go within a second
  // (or the bound given), with code 0.
  static void stop(ChildProcess& child, int signal = SIGINT, std::chrono::milliseconds bound = 1s) {
    const auto start = std::chrono::steady_clock::now();
    child.signal(signal);
    const auto code = child.wait(bound + 4s);
    ASSERT_TRUE(code.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
    EXPECT_EQ(*code, 0) << child.err();
    EXPECT_TRUE(child.out().ends_with("Closing server\nShutting down UDP server.\n")) << child.out();
  }

  fs::path home_;
  std::uint16_t port_ = 0;
};

TEST_F(ImitationProcessTest, ServesNamedModulesUntilInterrupted) {
  auto child = start({"-n", "A,B", "-f", "Arm", "--senderid", "5"});
  EXPECT_NE(child->out().find("Creating devices:\n* Arm | A\n* Arm | B\n"
                              "Starting server in local mode. Add 127.0.0.1:" +
                              std::to_string(port_) + " to the lookup.\n"),
            std::string::npos)
      << child->out();
  const auto replies = askAll(port_, 2);
  ASSERT_EQ(replies.size(), 2U);
  const char* names[] = {"A", "B"};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(replies[i].source, static_cast<std::int32_t>(i));
    EXPECT_EQ(replies[i].message.getSenderId(), 5U | std::uint64_t{i} << 32);
    EXPECT_EQ(replies[i].message.getSettings().getName().getName().toString(), names[i]);
    EXPECT_EQ(replies[i].message.getSettings().getName().getFamily().toString(), "Arm");
    // A fresh process numbers its modules from 1.
    EXPECT_EQ(replies[i].message.getHardwareInfo().getSerialNumber().toString(), "IM-" + std::to_string(i + 1));
  }
  stop(*child);
  EXPECT_FALSE(fs::exists(prefsFile())) << "a given sender id leaves the store alone";
}

TEST_F(ImitationProcessTest, RepeatedNamesAccumulateAndSenderIdMinusOneKeepsItsLow31Bits) {
  auto child = start({"-n", "A", "-n", "B", "-f", "X", "--senderid", "-1"});
  EXPECT_NE(child->out().find("* X | A\n* X | B\n"), std::string::npos) << child->out();
  const auto replies = askAll(port_, 2);
  ASSERT_EQ(replies.size(), 2U);
  EXPECT_EQ(replies[0].message.getSenderId(), 0x7FFFFFFFU);
  EXPECT_EQ(replies[1].message.getSenderId(), 0x7FFFFFFFU | 1ULL << 32);
  stop(*child, SIGTERM);
}

TEST_F(ImitationProcessTest, SenderIdIsCreatedOnceAndReused) {
  std::string id;
  {
    auto first = start({"-n", "A", "-f", "X", "--debug"});
    const std::string out = first->out();
    const std::string marker = "Creating a unique persistent sender id: ";
    const auto at = out.find(marker);
    ASSERT_NE(at, std::string::npos) << out;
    id = out.substr(at + marker.size(), out.find('\n', at) - at - marker.size());
    stop(*first);
  }
  ASSERT_TRUE(fs::exists(prefsFile()));
  auto second = start({"-n", "A", "-f", "X", "--debug"});
  EXPECT_NE(second->out().find("Found persistent sender id: " + id + "\n"), std::string::npos) << second->out();
  const auto replies = askAll(port_, 1);
  ASSERT_EQ(replies.size(), 1U);
  EXPECT_EQ(replies[0].message.getSenderId(), std::stoull(id, nullptr, 16) & 0x7FFFFFFFU);
  stop(*second);
}

TEST_F(ImitationProcessTest, AStoredMinusOneOrTextIsReplaced) {
  for (const char* stored : {"-1", "abc"}) {
    fs::create_directories(prefsFile().parent_path());
    std::ofstream(prefsFile()) << "UNIQUE_SENDER_ID=" << stored << "\n";
    auto child = start({"-n", "A", "-f", "X", "--debug"});
    EXPECT_NE(child->out().find("Creating a unique persistent sender id: "), std::string::npos) << child->out();
    stop(*child);
  }
}

// A store that is no regular file, or too large to be one, ends the run at
// once with code 1 and a line that names it and says what it is: nothing
// waits for a FIFO's writer or reads a device without end.
TEST_F(ImitationProcessTest, AStoreThatIsNoFileIsRefusedUnopened) {
  struct StoreCase {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* is;
  };
  const StoreCase cases[] = {
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "is a folder, not a file"},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is a FIFO, not a file"},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "is a character device, not a file"},
      {"file over 1 MiB",
       [](const fs::path& p) { std::ofstream(p) << "UNIQUE_SENDER_ID=5\n" << std::string(1 << 20, '#'); },
       "is larger than 1 MiB, not a store of one number"},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home_ / "vaxo");
    fs::create_directories(prefsFile().parent_path());
    c.make(prefsFile());
    ChildProcess child({VAXO_LAUNCHER, "imitation", "--localhost", "-p", std::to_string(port_), "-n", "A", "-f", "X"},
                       env());
    const auto code = child.wait(10s);
    ASSERT_TRUE(code.has_value()) << "still running";
    EXPECT_EQ(*code, 1) << child.out() << child.err();
    EXPECT_NE(child.err().find("The preference store " + prefsFile().string() + " " + c.is + "\n"), std::string::npos)
        << child.err();
    EXPECT_EQ(child.out().find("Starting UDP server"), std::string::npos);
  }
  // A store of the right size is read as before.
  fs::remove_all(home_ / "vaxo");
  fs::create_directories(prefsFile().parent_path());
  std::ofstream(prefsFile()) << "UNIQUE_SENDER_ID=5\n" << std::string((1 << 20) - 19, '#');
  ASSERT_EQ(fs::file_size(prefsFile()), std::uintmax_t{1} << 20);
  auto child = start({"-n", "A", "-f", "X", "--debug"});
  EXPECT_NE(child->out().find("Found persistent sender id: "), std::string::npos) << child->out();
  stop(*child);
}

// A store this run may not read is neither read nor written: the run warns
// once, naming it and why in the store's own words, serves with a new id,
// and the store keeps what it held. Mode 000 stops a reader that is not
// root, so as root the simulator runs as another user; a link given to a
// stranger takes root. A stranger's link in a sticky folder is not
// followed whatever it leads to: a FIFO or a folder there would end the
// run if it were.
TEST_F(ImitationProcessTest, AStoreThatCannotBeReadIsNeitherReadNorWritten) {
  constexpr uid_t kUser = 4242;      // owns the sticky folder, or runs the simulator
  constexpr uid_t kStranger = 4343;  // owns the planted link
  const bool root = ::geteuid() == 0;
  const std::string planted = "UNIQUE_SENDER_ID=12345\n";
  const std::vector<std::string> asUser = {"/usr/bin/setpriv", "--reuid=4242", "--regid=4242", "--clear-groups"};
  const auto giveToUser = [&](const fs::path& store) {
    for (fs::path p = store; p != home_.parent_path(); p = p.parent_path()) ::lchown(p.c_str(), kUser, kUser);
  };
  // A stranger's link in the user's sticky world-writable store folder, to what made makes.
  const auto strangersLink = [&](const std::function<void(const fs::path&)>& made) {
    return [&, made](const fs::path& store) {
      const fs::path target = home_ / "planted";
      made(target);
      ::lchown(target.c_str(), kStranger, kStranger);
      giveToUser(store.parent_path());
      ::chmod(store.parent_path().c_str(), 01777);
      fs::create_symlink(target, store);
      ::lchown(store.c_str(), kStranger, kStranger);
      return target;
    };
  };
  const std::string notFollowed = " is a link in a sticky world-writable folder (" + prefsFile().string() +
                                  ") that belongs to neither you nor the folder's owner: not followed\n";
  struct StoreCase {
    const char* what;
    bool needsRoot;
    // Makes the store; returns what stands where the store's link leads, which must stay.
    std::function<fs::path(const fs::path& store)> make;
    std::vector<std::string> as;  // the command that runs the launcher
    std::string reason;           // after "The preference store <file>"
  };
  const StoreCase cases[] = {
      {"a file of mode 000", false,
       [&](const fs::path& store) {
         std::ofstream(store) << planted;
         fs::permissions(store, fs::perms::none);
         if (root) giveToUser(store);
         return store;
       },
       root ? asUser : std::vector<std::string>{}, " cannot be read (Permission denied)\n"},
      {"a stranger's link in a sticky world-writable folder", true,
       [&](const fs::path& store) {
         const fs::path target = home_ / "planted";
         std::ofstream(target) << planted;
         ::chmod(store.parent_path().c_str(), 01777);
         ::chown(store.parent_path().c_str(), kUser, kUser);
         fs::create_symlink(target, store);
         ::lchown(store.c_str(), kStranger, kStranger);
         return target;
       },
       {}, notFollowed},
      {"a stranger's link to a FIFO, for the user", true,
       strangersLink([](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }), asUser, notFollowed},
      {"a stranger's link to a folder, for the user", true,
       strangersLink([](const fs::path& p) { fs::create_directory(p); }), asUser, notFollowed},
      {"a loop of links", false,
       [&](const fs::path& store) {
         fs::create_symlink(store.filename(), store);
         return fs::path();
       },
       {}, " cannot be read (Too many levels of symbolic links)\n"},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) {
      std::cout << "skipped: " << c.what << " (giving a link to another user takes root)\n";
      continue;
    }
    fs::remove_all(home_ / "vaxo");
    fs::remove_all(home_ / "planted");
    ::lchown(home_.c_str(), 0, 0);
    fs::create_directories(prefsFile().parent_path());
    const fs::path kept = c.make(prefsFile());
    const fs::file_type keptType = kept.empty() ? fs::file_type::none : fs::symlink_status(kept).type();
    std::vector<std::string> arguments = c.as;
    // The launcher as a cross build starts it, also behind setpriv.
    for (const std::string& word : vaxo::testing::underEmulator(
             {std::string(VAXO_LAUNCHER), std::string("imitation"), std::string("--localhost"), std::string("-p"),
              std::to_string(port_), std::string("-n"), std::string("A"), std::string("-f"), std::string("X"),
              std::string("--debug")})) {
      arguments.push_back(word);
    }
    ChildProcess child(arguments, env());
    ASSERT_TRUE(child.waitForOutput("Starting UDP server on port: " + std::to_string(port_) + "\n", 10s))
        << child.out() << child.err();
    stop(child);
    EXPECT_EQ(child.out().find("Found persistent sender id"), std::string::npos) << child.out();
    EXPECT_EQ(child.out().find("Creating a unique persistent sender id"), std::string::npos) << child.out();
    EXPECT_EQ(child.err(), "[Warning]: the sender id is not kept for the next run. The preference store " +
                               prefsFile().string() + c.reason);
    if (keptType == fs::file_type::regular) {
      fs::permissions(kept, fs::perms::owner_read);
      std::ifstream in(kept);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), planted);
    }
    if (!kept.empty()) {
      EXPECT_EQ(fs::symlink_status(kept).type(), keptType);
    }
    EXPECT_TRUE(fs::is_symlink(prefsFile()) || fs::exists(prefsFile()));
  }
}

// A robot configuration file read by the real reader, its lists taken over per option.
TEST_F(ImitationProcessTest, ConfigurationFileGivesFamiliesAndNamesAndNameOptionOverridesThem) {
  const fs::path config = home_ / "robot.yaml";
  std::ofstream(config) << "version: 1.1\nfamilies: [Arm]\nnames: [J1, J2, J3]\nkinml: arm.kinml\n";
  {
    auto child = start({"--config", config.string(), "--senderid", "2"});
    EXPECT_NE(child->out().find("* Arm | J1\n* Arm | J2\n* Arm | J3\n"), std::string::npos) << child->out();
    const auto replies = askAll(port_, 3);
    ASSERT_EQ(replies.size(), 3U);
    EXPECT_EQ(replies[2].message.getSettings().getName().getName().toString(), "J3");
    stop(*child);
  }
  auto child = start({"-cfg", config.string(), "--name", "K1", "--senderid", "2", "--verbose"});
  const std::string out = child->out();
  EXPECT_NE(out.find("Loading file " + config.string() + "\nFound family in config: [Arm]\n"
                     "Found names in config: [J1, J2, J3]\nUsing specified names: [K1]\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Creating devices:\n* Arm | K1\nStarting server"), std::string::npos) << out;
  const auto replies = askAll(port_, 1);
  ASSERT_EQ(replies.size(), 1U);
  EXPECT_EQ(replies[0].message.getSettings().getName().getName().toString(), "K1");
  EXPECT_EQ(replies[0].message.getSettings().getName().getFamily().toString(), "Arm");
  LoopbackPeer client;
  RootMessage request;
  request.setRequestSettings(true);
  client.sendTo(port_, frameOf(request, 1));
  EXPECT_FALSE(client.receive(200).has_value()) << "one module only";
  stop(*child);
}

TEST_F(ImitationProcessTest, AConfigurationThatCannotBeReadEndsWithItsErrorAndCodeOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"version: 2.0\nnames: a\n",
       "This API supports robot config version '1.1'. Please update your API to parse version '2.0' files.\n"},
      {"", "YAML file is empty: file://"},
      {"names: [a\n", "Invalid YAML at line 2"},
      {"version: 1.1\nnames: {a: 1}\n", "Expected string or list of strings\n"},
  };
  const fs::path config = home_ / "robot.yaml";
  for (const auto& [text, error] : cases) {
    std::ofstream(config) << text;
    ChildProcess child({VAXO_LAUNCHER, "imitation", "--localhost", "-p", std::to_string(port_), "-cfg", config.string()},
                       env());
    ASSERT_EQ(child.wait(10s), 1) << child.err();
    EXPECT_EQ(child.err().rfind(error, 0), 0U) << child.err();
  }
}

struct FailureCase {
  std::vector<std::string> arguments;
  int exitCode;
  std::string error;  // the start of the error line
};

// Test names and failure messages show the arguments, not the bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
  for (const auto& argument : c.arguments) *os << argument << ' ';
  *os << "-> " << c.exitCode;
}

class ImitationFailureTest : public ImitationProcessTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ImitationFailureTest, EndsWithItsCodeAndMessage) {
  const FailureCase& c = GetParam();
  std::vector<std::string> argv{VAXO_LAUNCHER, "imitation"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  ChildProcess child(argv, env());
  const auto code = child.wait(10s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, c.exitCode) << child.out() << child.err();
  EXPECT_EQ(child.err().rfind(c.error, 0), 0U) << child.err();
  EXPECT_EQ(child.out().find("Starting UDP server"), std::string::npos);
}

const std::string kInvalid = "Invalid family/name combination. Add --help for more information.\n";
INSTANTIATE_TEST_SUITE_P(
    Options, ImitationFailureTest,
    ::testing::Values(FailureCase{{"-n", "A,B", "-f", "X,Y,Z"}, 2, kInvalid}, FailureCase{{"-n", "A"}, 2, kInvalid},
                      FailureCase{{"-f", "X"}, 2, kInvalid},
                      FailureCase{{"-n", "A", "-f", "X", "-cfg", "/nonexistent/robot.yaml"}, 3,
                                  "File not found: /nonexistent/robot.yaml\n"},
                      FailureCase{{"-n", "A", "-f", "X", "-p", "70000"}, 1, "port out of range:70000\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(ImitationProcessTest, APortInUseEndsWithTheBindError) {
  LoopbackPeer holder;
  ChildProcess child({VAXO_LAUNCHER, "imitation", "--localhost", "-p", std::to_string(holder.port()), "-n", "A", "-f",
                      "X", "--senderid", "1"},
                     env());
  ASSERT_EQ(child.wait(10s), 1);
  EXPECT_EQ(child.err(), "UDP port " + std::to_string(holder.port()) + " is not available (Address already in use)\n");
  // A server that never started announces neither its start nor its end.
  EXPECT_EQ(child.out(), "Creating devices:\n* X | A\nStarting server in local mode. Add 127.0.0.1:" +
                             std::to_string(holder.port()) + " to the lookup.\n");
}

TEST_F(ImitationProcessTest, PortZeroAnnouncesThePortItBound) {
  ChildProcess child({VAXO_LAUNCHER, "imitation", "--localhost", "-p", "0", "-n", "A", "-f", "X", "--senderid", "1"},
                     env());
  const std::string marker = "Starting UDP server on port: ";
  ASSERT_TRUE(child.waitForOutput(marker, 10s)) << child.out() << child.err();
  std::string out;
  for (int i = 0; i < 100 && (out = child.out()).find('\n', out.find(marker)) == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  const auto at = out.find(marker) + marker.size();
  const int port = std::stoi(out.substr(at, out.find('\n', at) - at));
  ASSERT_GT(port, 0) << out;
  const auto replies = askAll(static_cast<std::uint16_t>(port), 1);
  ASSERT_EQ(replies.size(), 1U) << "the announced port is the one that answers";
  EXPECT_EQ(replies[0].message.getSettings().getName().getName().toString(), "A");
  stop(child);
}

// A robot configuration with `count` names of one family.
void writeConfig(const fs::path& file, std::size_t count) {
  std::ofstream out(file);
  out << "version: 1.1\nfamilies: [Arm]\nnames: [";
  for (std::size_t i = 0; i < count; ++i) out << (i == 0 ? "" : ", ") << 'J' << i;
  out << "]\n";
}

// Refused before any module is made: the refusal costs a small part of the
// processor time that making one module fewer and starting them costs.
TEST_F(ImitationProcessTest, MoreModulesThanSubAddressesAreRefusedBeforeAnyIsCreated) {
  const fs::path config = home_ / "robot.yaml";
  writeConfig(config, 16383);
  const double before = vaxo::testing::childrenProcessorSeconds();
  ChildProcess child({VAXO_LAUNCHER, "imitation", "--localhost", "-p", std::to_string(port_), "-cfg", config.string(),
                      "--senderid", "1"},
                     env());
  ASSERT_EQ(child.wait(20s), 2) << child.err();
  EXPECT_EQ(child.err(), "Too many devices: 16383 names, but sub-addresses reach at most 16382 devices\n");
  EXPECT_EQ(child.out(), "") << "nothing was created";
  const double refused = vaxo::testing::childrenProcessorSeconds() - before;

  writeConfig(config, 16382);
  ChildProcess started({VAXO_LAUNCHER, "imitation", "--localhost", "-p", std::to_string(port_), "-cfg",
                        config.string(), "--senderid", "1"},
                       env());
  ASSERT_TRUE(started.waitForOutput("Starting UDP server on port: " + std::to_string(port_) + "\n", 60s))
      << started.err();
  stop(started, SIGINT, 3s);
  const double made = vaxo::testing::childrenProcessorSeconds() - before - refused;
  EXPECT_LT(refused, made / 4) << "refused in " << refused << " s of processor time, made in " << made << " s";
}

TEST_F(ImitationProcessTest, AsManyModulesAsSubAddressesAllAnswer) {
  const fs::path config = home_ / "robot.yaml";
  writeConfig(config, 16382);
  ChildProcess child({VAXO_LAUNCHER, "imitation", "--localhost", "-p", std::to_string(port_), "-cfg", config.string(),
                      "--senderid", "1"},
                     env());
  ASSERT_TRUE(child.waitForOutput("Starting UDP server on port: " + std::to_string(port_) + "\n", 60s)) << child.err();
  LoopbackPeer client;
  RootMessage request;
  request.setRequestSettings(true);
  std::optional<vaxo::testing::DecodedFrame> reply;
  for (int attempt = 0; attempt < 5 && !reply; ++attempt) {
    client.sendTo(port_, frameOf(request, 16381));
    if (const auto datagram = client.receive(1000)) reply = decodeFrame(datagram->bytes);
  }
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->header.getSourceSubAddress(), 16381);
  EXPECT_EQ(reply->message.getSettings().getName().getName().toString(), "J16381");
  // Under the sanitizers, freeing 16,382 modules alone takes about a second.
  stop(child, SIGINT, 3s);
}

struct LongNameCase {
  std::size_t nameLength;
  std::size_t familyLength;
  bool starts;
};

class ImitationLongNameTest : public ImitationProcessTest, public ::testing::WithParamInterface<LongNameCase> {};

// A name that would make replies longer than the 1500 bytes a lookup reads
// is refused at start-up, named with its length and the limit; one that
// fits is served and found whole.
TEST_P(ImitationLongNameTest, IsRefusedOnlyWhenItsRepliesCouldOutgrowALookupDatagram) {
  const LongNameCase& c = GetParam();
  const std::string name = "B" + std::string(c.nameLength - 1, 'n');
  const std::string family = "F" + std::string(c.familyLength - 1, 'f');
  ChildProcess child({VAXO_LAUNCHER, "imitation", "--localhost", "-p", std::to_string(port_), "-n", "A," + name, "-f",
                      "X," + family, "--senderid", "1"},
                     env());
  if (!c.starts) {
    ASSERT_EQ(child.wait(10s), 2) << child.out();
    // Each text shown by its first 40 characters.
    const auto shown = [](const std::string& text) { return text.size() > 40 ? text.substr(0, 40) + "..." : text; };
    const std::string err = child.err();
    const std::string start = "Name and family too long for a lookup reply: device 1 (" + shown(family) + " | " +
                              shown(name) + "), a name of " + std::to_string(c.nameLength) + " bytes and a family of " +
                              std::to_string(c.familyLength) + " bytes make replies of up to ";
    const std::string end = " bytes, longer than the 1500 bytes a lookup reads\n";
    ASSERT_TRUE(err.starts_with(start) && err.ends_with(end)) << err;
    EXPECT_GT(std::stoll(err.substr(start.size())), 1500) << err;
    EXPECT_EQ(child.out(), "");
    return;
  }
  ASSERT_TRUE(child.waitForOutput("Starting UDP server on port: ", 10s)) << child.err();
  const auto replies = askAll(port_, 2);
  ASSERT_EQ(replies.size(), 2U);
  EXPECT_EQ(replies[1].message.getSettings().getName().getName().toString(), name);
  EXPECT_EQ(replies[1].message.getSettings().getName().getFamily().toString(), family);
  stop(child);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ImitationLongNameTest,
                         ::testing::Values(LongNameCase{1'100, 3, false}, LongNameCase{3, 1'100, false},
                                           LongNameCase{70'000, 1, false}, LongNameCase{300, 300, false},
                                           LongNameCase{400, 1, true}, LongNameCase{200, 200, true}));

// Names and families come from the user or a file: the console shows them
// escaped, never a control character a terminal would act on.
TEST_F(ImitationProcessTest, ControlCharactersInNamesAreNotPrintedRaw) {
  // ESC, LF, the C1 control CSI, TAB (kept) and DEL.
  auto child = start({"-n", "A\x1b[31mB,C\nD,E\xC2\x9B", "-f", "X\tY\x7F", "--senderid", "1", "--verbose"});
  const std::string out = child->out();
  const std::string family = "X\tY\\x7f";
  EXPECT_NE(out.find("Using specified family: [" + family + "]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Creating devices:\n* " + family + " | A\\e[31mB\n* " + family + " | C\\nD\n* " + family +
                     " | E\\u009b\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  // The modules keep their names as given.
  const auto replies = askAll(port_, 3);
  ASSERT_EQ(replies.size(), 3U);
  EXPECT_EQ(replies[0].message.getSettings().getName().getName().toString(), "A\x1b[31mB");
  stop(*child);
}

// Renames that would make a module's replies longer than a lookup reads are
// refused and told on standard error; no module, the renamed one included,
// stops answering.
TEST_F(ImitationProcessTest, ARenameTooLargeForALookupReplySilencesNoModule) {
  auto child = start({"-n", "A,B,C", "-f", "X", "--senderid", "1"});
  LoopbackPeer attacker;
  for (const std::int32_t target : {0, 16383}) {
    RootMessage rename;
    rename.getMutableSettings().getMutableName().setName(std::string(target == 0 ? 1'400 : 32'700, 'n'));
    if (target != 0) rename.getMutableSettings().getMutableName().setFamily(std::string(32'700, 'f'));
    const auto frame = frameOf(rename, target);
    ASSERT_LE(frame.size(), 65'537U) << "a valid request";
    attacker.sendTo(port_, frame);
    const auto replies = askAll(port_, 3);
    ASSERT_EQ(replies.size(), 3U) << child->err();
    const char* names[] = {"A", "B", "C"};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(replies[i].source, static_cast<std::int32_t>(i));
      EXPECT_EQ(replies[i].message.getSettings().getName().getName().toString(), names[i]);
    }
  }
  // Reported before the replies went out, but through a pipe of its own.
  EXPECT_TRUE(child->waitForError("Name and family too long for a lookup reply: a rename to a name of 1400 bytes and "
                                   "a family of 1 bytes would make replies of up to ",
                                   60s))
      << child->err();
  EXPECT_TRUE(child->waitForError("Name and family too long for a lookup reply: a rename to a name of 32700 bytes",
                                  60s))
      << child->err();
  // A rename that fits is still taken.
  RootMessage rename;
  rename.getMutableSettings().getMutableName().setName("Renamed");
  attacker.sendTo(port_, frameOf(rename, 1));
  const auto replies = askAll(port_, 3);
  ASSERT_EQ(replies.size(), 3U);
  EXPECT_EQ(replies[1].message.getSettings().getName().getName().toString(), "Renamed");
  stop(*child);
}

// A flood of one failure with ever new numbers leaves room for the next kind.
TEST_F(ImitationProcessTest, AFloodOfOneFailureDoesNotHideANewKind) {
  auto child = start({"-n", "A", "-f", "X", "--senderid", "1"});
  LoopbackPeer attacker;
  for (std::uint32_t n = 16384; n < 16384 + 3000; ++n) {
    // A destination sub-address past 16383: "SubAddress out of range: n".
    const std::vector<std::byte> datagram = {std::byte{0},
                                             std::byte{4},
                                             std::byte{0x20},
                                             static_cast<std::byte>(0x80 | (n & 0x7F)),
                                             static_cast<std::byte>(0x80 | ((n >> 7) & 0x7F)),
                                             static_cast<std::byte>(n >> 14)};
    attacker.sendTo(port_, datagram);
    // A round trip now and then: the simulator has read the flood so far,
    // so none of it overflows the socket however slowly it is served.
    if (n % 100 == 0) {
      ASSERT_EQ(askAll(port_, 1).size(), 1U) << "after " << n - 16384 << " datagrams";
    }
  }
  RootMessage offsetless;
  offsetless.getMutableCommand().getMutableActuatorCommand().getMutablePosition().setRevolutions(1);
  attacker.sendTo(port_, frameOf(offsetless, 0));
  ASSERT_EQ(askAll(port_, 1).size(), 1U);
  // The report is written before the reply is sent, but reaches this test
  // through a pipe of its own: waited for, not read at once.
  EXPECT_TRUE(child->waitForError("missing offset in high res position", 60s)) << child->err().substr(0, 500);
  const std::string err = child->err();
  EXPECT_NE(err.find("SubAddress out of range: 16384"), std::string::npos) << err.substr(0, 500);
  stop(*child);
}

// 100 000 datagrams of every hostile kind; the simulator reports, drops
// and keeps serving every module.
TEST_F(ImitationProcessTest, SurvivesAFloodOfHostileDatagrams) {
  auto child = start({"-n", "A,B,C", "-f", "X", "--senderid", "1"});
  std::mt19937 random(20261221);
  const auto byte = [&] { return static_cast<std::byte>(random() & 0xFF); };
  RootMessage info;
  info.setRequestFeedback(true).setRequestFirmwareInfo(true);
  const std::vector<std::byte> valid = frameOf(info, 16383);
  RootMessage offsetless;
  offsetless.getMutableCommand().getMutableActuatorCommand().getMutablePosition().setRevolutions(1);
  const std::vector<std::byte> badCommand = frameOf(offsetless, 1);

  LoopbackPeer attacker;
  std::vector<std::byte> datagram;
  for (int i = 0; i < 100'000; ++i) {
    datagram.clear();
    switch (i % 8) {
      case 0:  // random bytes, empty included
        datagram.resize(random() % 1500);
        for (auto& b : datagram) b = byte();
        break;
      case 1:  // a valid frame cut short
        datagram.assign(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(random() % valid.size()));
        break;
      case 2:  // a length far beyond the datagram
        datagram = {std::byte{0xFF}, std::byte{0xFF}, std::byte{0x08}, byte(), byte()};
        break;
      case 3: {  // a sub-address above 16383, as source or destination, or an endless varint
        const std::byte tag = (random() & 1) != 0 ? std::byte{0x10} : std::byte{0x20};
        datagram = {std::byte{0}, std::byte{4}, tag, std::byte{0xFF}, std::byte{0xFF}, std::byte{0x7F}};
        if (random() % 4 == 0) datagram = {std::byte{0}, std::byte{6}, tag, std::byte{0xFF}, std::byte{0xFF},
                                           std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF}};
        break;
      }
      case 4: {  // a module that does not exist
        datagram = frameOf(info, static_cast<std::int32_t>(3 + random() % 16000));
        break;
      }
      case 5:  // a position without offset
        datagram = badCommand;
        break;
      case 6:  // a valid frame with flipped bytes
        datagram = valid;
        for (int flips = 0; flips < 3; ++flips) datagram[2 + random() % (valid.size() - 2)] = byte();
        break;
      default:  // a plausible length over random contents
        datagram.resize(2 + random() % 200);
        for (auto& b : datagram) b = byte();
        datagram[0] = std::byte{0};
        datagram[1] = static_cast<std::byte>(datagram.size() - 2);
        break;
    }
    attacker.sendTo(port_, datagram);
  }
  const auto replies = askAll(port_, 3);
  ASSERT_EQ(replies.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(replies[i].source, static_cast<std::int32_t>(i));
  EXPECT_FALSE(child->wait(0ms).has_value()) << "the simulator ended";
  std::size_t lines = 0;
  for (const char c : child->err()) lines += c == '\n' ? 1 : 0;
  EXPECT_LE(lines, 1100U) << "errors are reported once per distinct text";
  EXPECT_GT(lines, 0U);
  stop(*child);
}

// What both scripts below start with: the shared Python peers on the path,
// and stop_all, which ends each program of {name: (process, log)} and
// prints its log after a "--- <name>" line.
std::string simulatorScript(const char* body) {
  return std::string("import sys\nsys.path.insert(0, '" VAXO_TEST_SUPPORT_SOURCE "')\n") + R"(
import os, socket, subprocess, tempfile, time
def stop_all(running):
    for name, (process, log) in running.items():
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        print('--- %s\n%s' % (name, open(log.name).read()))
)" + body;
}

// In a network namespace of its own: two simulators, on the module port
// 16665 and on 17000, and forged requests that carry only an echo, each from
// where a module's reply would come (the module port, or the simulator's
// own address and port, the loopback network's other addresses included);
// the namespace's count of UDP datagrams sent tells whether any simulator
// answered. Then an echo from an ordinary port to each, which is answered.
constexpr const char* kForgedReplies = R"(
from wire_frames import forged_udp as forge
vaxo = sys.argv[1]
def sent():
    rows = [line.split() for line in open('/proc/net/snmp') if line.startswith('Udp:')]
    return int(rows[1][rows[0].index('OutDatagrams')])
echo = bytes.fromhex('000442020801')
home = tempfile.mkdtemp()
simulators = {}
for port in (16665, 17000):
    log = open(os.path.join(home, str(port)), 'w+')
    simulators[port] = (subprocess.Popen([vaxo, 'imitation', '-n', 'A', '-f', 'X', '--senderid', '1', '-p', str(port)],
                                         stdout=log, stderr=subprocess.STDOUT, env=dict(os.environ, XDG_CONFIG_HOME=home)), log)
for port, (_, log) in simulators.items():
    for _ in range(500):
        if 'Starting UDP server on port' in open(log.name).read():
            break
        time.sleep(0.02)
for port, source, sport in ((16665, '127.0.0.1', 16665), (17000, '127.0.0.1', 17000),
                            (17000, '127.0.0.2', 17000), (17000, '127.0.0.1', 16665)):
    before = sent()
    forge(source, sport, '127.0.0.1', port, echo)
    time.sleep(0.4)
    print('forged to %d from %s:%d: %d sent' % (port, source, sport, sent() - before))
for port in simulators:
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.settimeout(20)
    s.sendto(echo, ('127.0.0.1', port))
    reply = s.recv(2048)
    print('echo to %d answered: %s' % (port, bytes.fromhex('42020801') in reply))
stop_all(simulators)
)";

// A module's reply is never a request: forged ones make no simulator
// answer, itself or another, while an echo from a tool is still answered.
TEST(ImitationForgedReplyE2eTest, ARequestFromAModulesPortIsNeverAnswered) {
  const ProcessResult probe = vaxo::testing::runInPrivateNetwork({"/bin/true"}, 30s);
  if (probe.exitCode != 0) GTEST_SKIP() << "no private network namespace here: " << probe.err;
  const ProcessResult r =
      vaxo::testing::runInPrivateNetwork({"/usr/bin/python3", "-c", simulatorScript(kForgedReplies), VAXO_LAUNCHER}, 60s);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const char* forged : {"forged to 16665 from 127.0.0.1:16665: 0 sent", "forged to 17000 from 127.0.0.1:17000: 0 sent",
                             "forged to 17000 from 127.0.0.2:17000: 0 sent", "forged to 17000 from 127.0.0.1:16665: 0 sent",
                             "echo to 16665 answered: True", "echo to 17000 answered: True"}) {
    EXPECT_NE(r.out.find(std::string(forged) + "\n"), std::string::npos) << forged << "\n" << r.out;
  }
}

// In the private network of scripts/private-network (this namespace at
// 192.0.2.1, a peer one at 192.0.2.2): the programs of a scenario, then one
// datagram forged from where one of them listens to where another does.
// Once the program named to drop the answer has said so (or at once, when
// none is named), the UDP datagrams both namespaces send in 3 s are
// counted. Then an ordinary client's echo to each simulator of the scenario
// is answered.
constexpr const char* kAnswerLoops = R"(
from wire_frames import forged_udp as forge, frame
vaxo, gateway, gateway_client, scenario = sys.argv[1:5]
peer = os.environ['VAXO_PEER'].split()
home = tempfile.mkdtemp()
def sent():
    total = 0
    for prefix in ([], peer):
        text = subprocess.run(prefix + ['cat', '/proc/net/snmp'], capture_output=True, text=True, check=True).stdout
        rows = [line.split() for line in text.splitlines() if line.startswith('Udp:')]
        total += int(rows[1][rows[0].index('OutDatagrams')])
    return total
def simulator(port, *options):
    return [vaxo, 'imitation', '-n', 'A', '-f', 'X', '--senderid', '1', '-p', str(port)] + list(options)
echo = frame(bytes.fromhex('42020801'))
everyone = frame(bytes.fromhex('42020801'), destination=16383)
# programs (name, in the peer namespace, command, port), the forged datagram
# (source, port, destination, port, bytes), the program that drops the
# answer and the sender it names, the simulators an echo is sent to.
scenarios = {
    'loopback-ports': ([('a', False, simulator(17001, '--localhost'), 17001),
                        ('b', False, simulator(17002, '--localhost'), 17002)],
                       ('127.0.0.1', 17001, '127.0.0.1', 17002, echo), ('a', '/127.0.0.1:17002'),
                       [('127.0.0.1', 17001), ('127.0.0.1', 17002)]),
    'namespaces-ports': ([('a', False, simulator(17001), 17001), ('b', True, simulator(17002), 17002)],
                         ('192.0.2.1', 17001, '192.0.2.2', 17002, echo), ('a', '/192.0.2.2:17002'),
                         [('192.0.2.1', 17001), ('192.0.2.2', 17002)]),
    'namespaces-one-port': ([('a', False, simulator(17000), 17000), ('b', True, simulator(17000), 17000)],
                            ('192.0.2.1', 17000, '192.0.2.2', 17000, echo), ('a', '/192.0.2.2:17000'),
                            [('192.0.2.1', 17000), ('192.0.2.2', 17000)]),
    # The gateway relays the module's answer to the forged client, a
    # simulator, whose answer would be a unicast to that module.
    'simulator-gateway': ([('module', True, simulator(16665), 16665), ('a', True, simulator(17000), 17000),
                           ('gateway', False, [gateway], 16660)],
                          ('192.0.2.2', 17000, '192.0.2.1', 16660, everyone), ('a', '/192.0.2.1:16660'),
                          [('192.0.2.2', 16665), ('192.0.2.2', 17000)]),
    # The client gateway forwards to the server, whose broadcasts reach the
    # client gateway on the module port.
    'two-gateways': ([('a', False, simulator(17000), 17000), ('gateway', False, [gateway], 16660),
                      ('client', True, [gateway_client, '192.0.2.1'], 16665)],
                     ('192.0.2.1', 17000, '192.0.2.2', 16665, everyone), None, [('192.0.2.1', 17000)]),
}
programs, forged, dropper, echoed = scenarios[scenario]
def bound(prefix, port):
    text = subprocess.run(prefix + ['cat', '/proc/net/udp'], capture_output=True, text=True, check=True).stdout
    return (':%04X ' % port) in text
running = {}
for name, in_peer, command, port in programs:
    prefix = peer if in_peer else []
    log = open(os.path.join(home, name), 'w+')
    running[name] = (subprocess.Popen(prefix + command, stdout=log, stderr=subprocess.STDOUT,
                                      env=dict(os.environ, XDG_CONFIG_HOME=home)), log)
    for _ in range(2000):
        if bound(prefix, port):
            break
        time.sleep(0.02)
before = sent()
forge(*forged)
if dropper:
    for _ in range(2000):
        if 'Dropped a datagram from ' + dropper[1] + ' ' in open(running[dropper[0]][1].name).read():
            break
        time.sleep(0.02)
time.sleep(3)
print('sent in 3 s: %d' % (sent() - before))
for host, port in echoed:
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.settimeout(20)
    s.sendto(echo, (host, port))
    print('echo to %s:%d answered: %s' % (host, port, bytes.fromhex('42020801') in s.recv(2048)))
stop_all(running)
)";

struct LoopCase {
  const char* scenario;
  int mostSent;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.scenario; }

class ImitationAnswerLoopE2eTest : public ::testing::TestWithParam<LoopCase> {};

// One forged datagram makes at most a few more, whatever the ports,
// addresses and namespaces of the simulators and gateways that pass it on:
// no simulator answers an answer. Each simulator still answers an echo.
TEST_P(ImitationAnswerLoopE2eTest, OneForgedDatagramMakesOnlyAFewMore) {
  const std::string privateNetwork = std::string(VAXO_SCRIPTS) + "/private-network";
  const ProcessResult probe = vaxo::testing::runProcess({privateNetwork, "true"});
  if (probe.exitCode == 3) GTEST_SKIP() << "no private network namespace here: " << probe.err;
  const ProcessResult r = vaxo::testing::runProcess(
      {privateNetwork, "/bin/sh", "-c", "ip link set lo up && exec \"$0\" \"$@\"", "/usr/bin/python3", "-c",
       simulatorScript(kAnswerLoops), VAXO_LAUNCHER, VAXO_GATEWAY, VAXO_GATEWAY_CLIENT, GetParam().scenario},
      {}, 120s);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto at = r.out.find("sent in 3 s: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_LE(std::stoi(r.out.substr(at + 13)), GetParam().mostSent) << r.out;
  EXPECT_EQ(r.out.find("answered: False"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("answered: True"), std::string::npos) << r.out;
}

// The answer of the forged datagram's target (1), and for the gateway the
// broadcast and the module's answer on the way back (3); two gateways relay
// one datagram at most four times (a few more).
INSTANTIATE_TEST_SUITE_P(Scenarios, ImitationAnswerLoopE2eTest,
                         ::testing::Values(LoopCase{"loopback-ports", 2}, LoopCase{"namespaces-ports", 2},
                                           LoopCase{"namespaces-one-port", 2}, LoopCase{"simulator-gateway", 4},
                                           LoopCase{"two-gateways", 8}),
                         [](const ::testing::TestParamInfo<LoopCase>& info) {
                           std::string name = info.param.scenario;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// A robot configuration's families and names, with --name taking over the names.
TEST(ImitationCommandTest, NameOptionOverridesTheConfiguredNames) {
  const fs::path config = fs::temp_directory_path() / ("vaxo-imitation-" + std::to_string(::getpid()) + ".yaml");
  std::ofstream(config) << "names: [J1, J2, J3]\nfamilies: Arm\n";
  const std::uint16_t port = vaxo::testing::freeUdpPort();
  int code = -1;
  std::thread command([&] {
    parser::CommandLine line({"vaxo", "test root"});
    line.root().add(ImitationCli::kInfo, std::make_unique<ImitationCli>([](const fs::path&) {
      return ConfiguredModules{{"Arm"}, {"J1", "J2", "J3"}};
    }));
    code = line.execute({"imitation", "-cfg", config.string(), "--name", "K1", "--localhost", "-p",
                         std::to_string(port), "--senderid", "3"});
  });
  const auto replies = askAll(port, 1);
  // One module only: nothing answers at sub-address 1.
  LoopbackPeer client;
  RootMessage request;
  request.setRequestSettings(true);
  client.sendTo(port, frameOf(request, 1));
  const bool second = client.receive(200).has_value();
  raise(SIGINT);
  command.join();
  fs::remove(config);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(replies.size(), 1U);
  EXPECT_EQ(replies[0].message.getSettings().getName().getName().toString(), "K1");
  EXPECT_EQ(replies[0].message.getSettings().getName().getFamily().toString(), "Arm");
  EXPECT_FALSE(second);
}

}  // namespace
}  // namespace vaxo::gui::tools::cli::imitation
