#pragma once
// `vaxo internal poll <mode>`: polls one module at a fixed rate over a raw
// polling connection and prints every decoded reply on standard output,
// until the process is asked to end (SIGINT or SIGTERM).
//
//   mode       request                                  printed
//   errorlog   errors                                   "[error] <log>", "[flags] <flags>",
//                                                       the texts shown escaped (vaxo::util::shown)
//   info       hardware, firmware, ethernet (INFO),     pretty JSON of the reply
//              settings, command, feedback, state,
//              verbose state, motor driver, encoder,
//              remote services
//   fbk        command, feedback, module state          pretty JSON of the reply
//
// The rate (--frequency, hertz, 10 by default) must be above zero; it is
// checked before the device selection, so a bad rate never starts a
// lookup. An infinite rate ("inf") polls at the poll task's shortest
// period, 100 us. Replies are printed on the connection's input thread, one
// at a time in arrival order, whoever sent them.
//
// In the JSON modes (info, fbk) standard output carries nothing but the
// replies: the device selection's lines ("Running lookup...") and
// "Polling of <device> at <rate> Hz" go to standard error. In errorlog mode
// they stay on standard output, ahead of the tagged lines.
//
// An end request stops the polling through the exit hook's thread: the
// connection shuts down (no request after that, its socket closed) and the
// command returns, exit code 0. The main thread waits on the hook, not on a
// sleep, so the end takes as long as the shutdown and no more.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <memory>
#include <optional>

#include "core/ipc/network/device_address.hpp"
#include "gui/tools/config/mixin/base_cli.hpp"
#include "gui/tools/config/mixin/device_lookup_mixin.hpp"
#include "protocol/protos/core/root_message.hpp"

namespace vaxo::gui::tools::cli::internal {

class PollerCli final : public config::mixin::BaseCli {
 public:
  static constexpr parser::CommandInfo kInfo{"poll", "continuously polls data from VAXO devices."};

  enum class Mode : std::int32_t { errorlog, info, fbk };

  using RootMessage = protocol::protos::core::RootMessage;
  using DeviceAddress = core::ipc::network::DeviceAddress;

  // Sets exactly the request flags of the mode, after clearing the message.
  static void fillRequest(Mode mode, RootMessage& request);

  // One module polled at the rate, each reply printed through out, from
  // construction until destruction (which shuts the connection down). The
  // rate must be one the command accepts. out outlives the session.
  class Session {
   public:
    Session(Mode mode, const DeviceAddress& device, double frequency, const config::mixin::LoggerMixin& out);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void shutdown();
    // Replies handled so far; any thread.
    std::int64_t replies() const;

   private:
    struct State;
    std::unique_ptr<State> state_;
  };

  config::mixin::DeviceLookupMixin& deviceLookup() { return deviceLookup_; }

 protected:
  void declareCommandOptions(parser::Options& options) override;
  void run() override;

 private:
  Mode mode_ = Mode::fbk;
  double frequency_ = 10;
  config::mixin::DeviceLookupMixin deviceLookup_;
  // The selection's lines and the rate line, on the stream the mode leaves free.
  config::mixin::LoggerMixin notices_;
};

}  // namespace vaxo::gui::tools::cli::internal
