// Device selection through the command line: the options as the parser
// fills them, the lookup against fake modules on loopback, and the texts
// and exit codes a user sees.
#include "gui/tools/config/mixin/device_lookup_mixin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui/tools/cli/parser/command_line.hpp"
#include "gui/tools/config/mixin/base_cli.hpp"
#include "lookup_fixture.hpp"

namespace vaxo::gui::tools::config::mixin {
namespace {

using vaxo::testing::CapturedRun;
using vaxo::testing::FakeEndpoint;
using vaxo::testing::fakeModule;
using vaxo::testing::kLoopbackAddress;
using vaxo::testing::LoopbackInterfaces;

// A small command that prints what the selection yields, so the tests can check the option names,
// the lookup and the resulting addresses through the text a user would see.
class SelectCli final : public BaseCli {
 public:
  static constexpr cli::parser::CommandInfo kInfo{"select", "selects devices."};
  DeviceLookupMixin selection;
  bool single = false;
  bool twice = false;

 protected:
  void declareCommandOptions(cli::parser::Options& o) override {
    // Adds the selection's own options, such as -ip and -serial, next to the two flags of this
    // command.
    o.add(selection);
    o.flag({"--single"}, "One device only.", single);
    o.flag({"--twice"}, "Select twice.", twice);
  }
  void run() override {
    // Has to come before the selection is asked for devices, since it prints through this logger.
    // The options have been parsed by now, so the chosen levels apply.
    selection.setLogger(logger());
    if (single) {
      logger().printInfo("single " + selection.getSingleDevice().toString());
      return;
    }
    for (const auto& device : selection.getDevices()) logger().printInfo("device " + device.toString());
    // Asks a second time within one run, to show that the answer stays the same.
    if (twice) {
      for (const auto& device : selection.getDevices()) logger().printInfo("again " + device.toString());
    }
  }
};

// Runs one command line from start to end and returns its exit code and output. Without an
// endpoint, the tests use it for selections that need no lookup. With up set to false, the
// interfaces are unusable.
CapturedRun select(std::vector<std::string> arguments, const FakeEndpoint* endpoint = nullptr, bool up = true) {
  static const cli::parser::CommandInfo kRoot{"vaxo", "root."};
  // Declared before the command line, so it is still there when the command that was given it is
  // destroyed.
  const LoopbackInterfaces interfaces(up);
  cli::parser::CommandLine line(kRoot);
  auto command = std::make_unique<SelectCli>();
  // The fakes are put in place before the command is moved into the line, because afterwards this
  // function no longer holds it.
  command->selection.setInterfaces(interfaces);
  core::DeviceLookup::Options options;
  // The lookup is aimed at the endpoint's port, which differs from run to run.
  options.port = endpoint != nullptr ? endpoint->port() : 9;
  // Keeps the lookup's socket on loopback, away from real modules on the network.
  options.socket.bindAddress = kLoopbackAddress;
  command->selection.setLookupOptions(options);
  line.root().add(SelectCli::kInfo, std::move(command));
  // The parser expects the subcommand's name first; the callers give only what follows it.
  arguments.insert(arguments.begin(), "select");
  return vaxo::testing::runCaptured(line, arguments);
}

std::string at(const FakeEndpoint& endpoint, int subAddress) {
  return "/127.0.0.1:" + std::to_string(endpoint.port()) + ";" + std::to_string(subAddress);
}

TEST(DeviceLookupMixinTest, IpAddressesAloneNeedNoLookup) {
  // Repeated options and comma-separated lists are joined in the order given. An address without a
  // port gets 16665 and sub-address 0. The output has no "Running lookup..." line, which is how
  // the test sees that no lookup ran.
  const CapturedRun r = select({"-ip", "10.0.0.1", "--ip-address", "10.0.0.2,10.0.0.3", "--twice"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "device /10.0.0.1:16665;0\ndevice /10.0.0.2:16665;0\ndevice /10.0.0.3:16665;0\n"
            "again /10.0.0.1:16665;0\nagain /10.0.0.2:16665;0\nagain /10.0.0.3:16665;0\n");
  EXPECT_EQ(r.err, "");
}

TEST(DeviceLookupMixinTest, NothingOrOnlyAFamilySelectsNothing) {
  // A family only narrows a search by name. Given alone it selects nothing, and the outcome is the
  // same as without any option.
  for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"-f", "Arm"}}) {
    const CapturedRun r = select(arguments);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "No devices specified. Add --help for more information.\n");
  }
}

TEST(DeviceLookupMixinTest, SelectorsResolveInTheirFixedOrderAndKeepDuplicates) {
  // The first argument of each module is the sub-address that shows up in the results, the last
  // one its serial number.
  FakeEndpoint endpoint({fakeModule(1, 11, "Arm", "Base", "S-1"), fakeModule(2, 12, "Leg", "Knee", "S-2"),
                         fakeModule(3, 13, "Arm", "Wrist", "S-3")});
  // The address comes first on the command line but last in the result. Serial numbers are
  // resolved first, then names, then addresses. So s-3 gives 3, KNEE gives 2, and base and Base
  // both give 1, which appears twice. Upper and lower case don't matter.
  const CapturedRun r = select({"-ip", "10.0.0.9", "-n", "KNEE,base", "-serial", "s-3", "-n", "Base", "--verbose"},
                          &endpoint);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string targets = "* " + at(endpoint, 3) + "\n* " + at(endpoint, 2) + "\n* " + at(endpoint, 1) + "\n* " +
                              at(endpoint, 1) + "\n* /10.0.0.9:16665;0\n";
  // The verbose list and the devices that the command prints have to agree in content and order.
  EXPECT_EQ(r.out, "Found broadcast interfaces: [127.0.0.1]\nRunning lookup...\n"
                   "Looking for serial numbers: [s-3]\nLooking for names: [KNEE, base, Base]\n"
                   "Target device addresses: \n" + targets +
                   "device " + at(endpoint, 3) + "\ndevice " + at(endpoint, 2) + "\ndevice " + at(endpoint, 1) +
                   "\ndevice " + at(endpoint, 1) + "\ndevice /10.0.0.9:16665;0\n");
  // Eleven requests, all to every device behind the endpoint.
  for (int i = 0; i < 200 && endpoint.requestSubAddresses().size() < 11; ++i) {
    // The endpoint may note the last requests after the command has returned. The loop waits up to
    // 200 times 5 ms, one second, and stops as soon as eleven are there.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(endpoint.requestSubAddresses(), std::vector<std::int32_t>(11, 16383));
}

TEST(DeviceLookupMixinTest, FamilyPatternsNarrowNames) {
  // Two modules share the name Base, so the case "LEG" with "base" can be told apart only by
  // family.
  FakeEndpoint endpoint({fakeModule(1, 11, "Arm", "Base"), fakeModule(2, 12, "Leg", "Base"),
                         fakeModule(3, 13, "Hand", "Wrist")});
  struct Case {
    const char* family;
    const char* name;
    int subAddress;  // 0: not found
  };
  const Case cases[] = {{"*", "wrist", 3}, {"LEG", "base", 2}, {"???", "wrist", 0}, {"????", "WRIST", 3}};
  for (const Case& c : cases) {
    const CapturedRun r = select({"-f", c.family, "-n", c.name}, &endpoint);
    if (c.subAddress != 0) {
      EXPECT_EQ(r.code, 0) << c.family;
      EXPECT_EQ(r.out, "Running lookup...\ndevice " + at(endpoint, c.subAddress) + "\n") << c.family;
    } else {
      EXPECT_EQ(r.code, 1) << c.family;
      // The message quotes the family and the name as they were typed.
      EXPECT_EQ(r.err, std::string("Module '") + c.family + " | " + c.name + "' was not found\n");
    }
  }
}

TEST(DeviceLookupMixinTest, AMalformedMacEndsTheSelectionAfterTheLookup) {
  FakeEndpoint endpoint({fakeModule(1, 11, "Arm", "Base")});
  // Both values are malformed, but only the MAC address is reported, because it is resolved before
  // the IP address. The "Running lookup..." line shows that the text isn't checked before the
  // lookup.
  const CapturedRun r = select({"-mac", "zz", "-ip", "not an address"}, &endpoint);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Running lookup...\n");
  EXPECT_EQ(r.err, "Could not parse \"zz\". Expected format \"01:23:45:67:89:AB.\"\n");
  // All eleven requests left before the lookup stopped.
  for (int i = 0; i < 200 && endpoint.requestSubAddresses().size() < 11; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(endpoint.requestSubAddresses().size(), 11U);
}

TEST(DeviceLookupMixinTest, MacAddressesMatchTheirModule) {
  vaxo::testing::FakeModule module = fakeModule(4, 14, "Arm", "Base");
  // 0x0123456789AB is 01:23:45:67:89:AB. The option below writes it with small letters, which has
  // to match as well.
  module.mac = 0x0123456789AB;
  FakeEndpoint endpoint({module});
  const CapturedRun r = select({"-mac", "01:23:45:67:89:ab", "--debug"}, &endpoint);
  EXPECT_EQ(r.code, 0) << r.err;
  // The debug dump shows the options as typed, null for those not given and * for the family. It
  // comes before the lookup starts.
  EXPECT_EQ(r.out,
            "====== devices ======\nmacAddresses = [01:23:45:67:89:ab]\nserialNumbers = null\nfamily = *\n"
            "names = null\nipAddresses = null\n=====================\n\nRunning lookup...\ndevice " +
                at(endpoint, 4) + "\n");
}

TEST(DeviceLookupMixinTest, WithoutUsableInterfacesTheLookupRunsWithoutTargets) {
  FakeEndpoint endpoint({fakeModule(1, 11, "Arm", "Base", "S1")});
  const auto start = std::chrono::steady_clock::now();
  const CapturedRun r = select({"-serial", "S1"}, &endpoint, /*up=*/false);
  // The lookup lasts its three seconds even though it has nowhere to send to. A steady clock is
  // used because changes to the system time don't affect it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Running lookup...\n");
  // The missing interfaces are only a warning. What ends the command is the serial number that
  // wasn't found.
  EXPECT_EQ(r.err,
            "[Warning]: could not find any networking interfaces for lookup\n"
            "Module with serial number 'S1' was not found\n");
  // The endpoint was listening all the time, so the count of 0 shows that nothing was sent.
  EXPECT_EQ(endpoint.received(), 0);
}

TEST(DeviceLookupMixinTest, SingleDeviceRefusesSeveral) {
  // One option with two addresses is already too many. The second run uses a single address, to
  // show that the flag itself isn't the cause.
  CapturedRun r = select({"--single", "-ip", "10.0.0.1,10.0.0.2"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "The current mode does not support multi-device selections.\n");
  r = select({"--single", "-ip", "10.0.0.1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "single /10.0.0.1:16665;0\n");
}

TEST(DeviceLookupMixinTest, TextFormListsOptionsAndSelection) {
  DeviceLookupMixin selection;
  LoggerMixin levels;
  selection.setLogger(levels);
  // Nothing asks for the devices before toString() does, yet the text lists one: producing the
  // text makes the selection. An address is used so that this needs no lookup.
  selection.setIpAddresses(std::vector<std::string>{"10.0.0.5"});
  EXPECT_EQ(selection.toString(),
            "DeviceLookupMixin(ipAddresses=[10.0.0.5], macAddresses=null, serialNumbers=null, family=*, names=null, "
            "devices=[/10.0.0.5:16665;0])");
}

// One field changed at a time from a common base; each change makes the two
// selections differ.
struct FieldChange {
  // Names the changed field in a failure message.
  const char* what;
  // A plain function pointer is enough, as lambdas without captures convert to one, and it allows
  // the table to be constexpr.
  void (*change)(DeviceLookupMixin&);
};

// Order counts, and so does the difference between a list that wasn't given and an empty one.
constexpr FieldChange kFieldChanges[] = {
    {"ip order", [](DeviceLookupMixin& s) { s.setIpAddresses(std::vector<std::string>{"10.0.0.2", "10.0.0.1"}); }},
    {"mac absent vs empty", [](DeviceLookupMixin& s) { s.setMacAddresses(std::vector<std::string>{}); }},
    {"serial given", [](DeviceLookupMixin& s) { s.setSerialNumbers(std::vector<std::string>{"S1"}); }},
    {"family", [](DeviceLookupMixin& s) { s.setFamily("Arm"); }},
    {"names empty", [](DeviceLookupMixin& s) { s.setNames(std::vector<std::string>{}); }},
    {"devices", [](DeviceLookupMixin& s) {
       s.setDevices(std::vector<DeviceLookupMixin::DeviceAddress>{
           DeviceLookupMixin::DeviceAddress::forString("10.0.0.1"),
           DeviceLookupMixin::DeviceAddress::forString("10.0.0.2"),
           DeviceLookupMixin::DeviceAddress::forString("10.0.0.2")});
     }},
};

// Prepares a selection that can be resolved from addresses alone. The levels belong to the caller
// and are shared by the selections of one test.
void selectByIp(DeviceLookupMixin& selection, LoggerMixin& levels) {
  selection.setLogger(levels);
  selection.setIpAddresses(std::vector<std::string>{"10.0.0.1", "10.0.0.2"});
}

TEST(DeviceLookupMixinTest, EqualityAndHashCoverEveryFieldAndTheSelection) {
  LoggerMixin levels;
  DeviceLookupMixin a;
  DeviceLookupMixin b;
  selectByIp(a, levels);
  selectByIp(b, levels);
  // Neither has selected yet: both select, and agree.
  EXPECT_TRUE(a.equals(b));
  // Equality is checked in both directions here and in the loop, since each side may have to make
  // its selection first.
  EXPECT_TRUE(b.equals(a));
  EXPECT_EQ(a.hashCode(), b.hashCode());
  EXPECT_EQ(a.getDevices().size(), 2U);
  for (const FieldChange& c : kFieldChanges) {
    // A new object for each change, so the changes don't add up.
    DeviceLookupMixin changed;
    selectByIp(changed, levels);
    // A kept selection, so that a changed selector never runs a lookup.
    changed.setDevices(a.getDevices());
    // Applied after setDevices(), so that the "devices" case replaces the kept selection and isn't
    // overwritten by it.
    c.change(changed);
    EXPECT_FALSE(a.equals(changed)) << c.what;
    EXPECT_FALSE(changed.equals(a)) << c.what;
    // Unequal objects may share a hash in general. For these fixed values the hashes are expected
    // to differ, which shows that each field goes into them.
    EXPECT_NE(a.hashCode(), changed.hashCode()) << c.what;
  }
}

TEST(DeviceLookupMixinTest, EqualitySelectsWhenNothingIsKept) {
  LoggerMixin levels;
  DeviceLookupMixin kept;
  DeviceLookupMixin fresh;
  selectByIp(kept, levels);
  selectByIp(fresh, levels);
  // The same options, but a kept selection that the options would not make.
  kept.setDevices(std::vector<DeviceLookupMixin::DeviceAddress>{DeviceLookupMixin::DeviceAddress::forString("10.0.0.9")});
  EXPECT_FALSE(kept.equals(fresh));
  // The comparison leaves fresh with its own result, not the one from the other side.
  EXPECT_EQ(fresh.getDevices().front().toString(), "/10.0.0.1:16665;0");
  // Nothing selectable: the selection's own error, exit code 2.
  DeviceLookupMixin none;
  DeviceLookupMixin other;
  none.setLogger(levels);
  other.setLogger(levels);
  try {
    (void)none.equals(other);
    // Reached only if the comparison returns. An error is expected even though both sides have the
    // same empty options.
    ADD_FAILURE() << "no error";
  } catch (const util::ReturnCodeError& e) {
    EXPECT_EQ(e.getExitCode(), 2);
  }
  // The hash covers the devices too, so it has to select first and fails in the same way.
  EXPECT_THROW((void)none.hashCode(), util::ReturnCodeError);
}

}  // namespace
}  // namespace vaxo::gui::tools::config::mixin
