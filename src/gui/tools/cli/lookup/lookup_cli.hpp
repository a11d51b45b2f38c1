#pragma once
// `vaxo lookup`: finds the modules on the local network with ten broadcast
// info requests 50 ms apart (about half a second) and prints what answered,
// one device per row, sorted by family and then name, as a box-drawn table
// or as JSON text.
//
//   option          short    adds
//   --statistics    -stats   Uptime
//   --network       -net     Device Address, Mac, InetAddress, Netmask, Address Mode
//   --firmware      -fw      Firmware Mode, Firmware Type, Firmware Revision,
//                            Application hash, Bootloader hash
//   --json                   JSON text instead of the table
//
// The columns Family, Name, Serial, Type and Controller always come first,
// then the groups in the order above. Module texts are data: the table
// escapes them and the JSON quotes them as JSON requires. Warnings about
// the host's interfaces go to standard error; no interface or no answer
// still gives the empty table (or "[", "", "]") and exit code 0.
//
// The lookup is shut down before run() returns, so no thread of it
// outlives the command.
//
// JSON layout (LF line ends; entries as the table's columns):
//   [
//    {
//   <TAB>"Family": "Arm",
//   <TAB>"Name": "Base"
//     }, {
//   ...
//     }
//   ]

#include <chrono>
#include <cstdint>

#include "gui/tools/config/mixin/base_cli.hpp"
#include "util/ip_address.hpp"
#include "util/network/network_interface.hpp"

namespace vaxo::gui::tools::cli::lookup {

class LookupCli final : public config::mixin::BaseCli {
 public:
  static constexpr parser::CommandInfo kInfo{"lookup", "lists devices currently on the network."};
  static constexpr int kRequestCount = 10;
  static constexpr std::chrono::milliseconds kRequestPause{50};

  // Where the lookup looks: the host's interfaces, port 16665 and a socket
  // on every local address unless a test gives others. The enumerator must
  // outlive the command.
  void setInterfaces(const vaxo::util::network::InterfaceEnumerator& interfaces) { interfaces_ = &interfaces; }
  void setLookupPort(std::uint16_t port) { port_ = port; }
  void setBindAddress(const vaxo::util::IpAddress& address) { bindAddress_ = address; }

 protected:
  void declareCommandOptions(parser::Options& options) override;
  void run() override;

 private:
  bool statistics_ = false;
  bool firmware_ = false;
  bool network_ = false;
  bool json_ = false;
  const vaxo::util::network::InterfaceEnumerator* interfaces_ = nullptr;  // null: the host's
  std::uint16_t port_ = 16665;
  vaxo::util::IpAddress bindAddress_{};  // the wildcard address
};

}  // namespace vaxo::gui::tools::cli::lookup
