#include "gui/tools/cli/internal/poller_cli.hpp"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>

#include "core/messages/double_text.hpp"
#include "gui/tools/cli/parser/options.hpp"
#include "gui/tools/cli/parser/value_converters.hpp"
#include "gui/tools/config/util/raw_polling_connection.hpp"
#include "gui/tools/exit_hook.hpp"
#include "protocol/protos/core/ethernet_info.hpp"

namespace vaxo::gui::tools::cli::internal {
namespace {

using config::util::RawPollingConnection;
using config::util::ReturnCodeError;

}  // namespace

void PollerCli::fillRequest(Mode mode, RootMessage& request) {
  request.clear();
  switch (mode) {
    case Mode::errorlog:
      request.setRequestErrors(true);
      break;
    case Mode::info:
      request.setRequestHardwareInfo(true)
          .setRequestFirmwareInfo(true)
          .setRequestEthernetInfo(protocol::protos::core::EthernetInfo::RequestType::INFO)
          .setRequestSettings(true)
          .setRequestCommand(true)
          .setRequestFeedback(true)
          .setRequestModuleState(true)
          .setRequestVerboseState(true)
          .setRequestMotorDriverSettings(true)
          .setRequestEncoderSettings(true)
          .setRequestRemoteServices(true);
      break;
    case Mode::fbk:
      request.setRequestCommand(true).setRequestFeedback(true).setRequestModuleState(true);
      break;
  }
}

void PollerCli::declareCommandOptions(parser::Options& options) {
  options.positional("mode", "Chooses the operating mode [errorlog, info, fbk]", mode_,
                     parser::choices<Mode>({{"errorlog", Mode::errorlog}, {"info", Mode::info}, {"fbk", Mode::fbk}}));
  options.value({"--frequency"}, "Sets the frequency [Hz] polling device data.", frequency_);
  options.add(deviceLookup_);
}

void PollerCli::ReplyPrinter::onEvent(RootMessage& reply, std::int64_t /*sequence*/, bool /*endOfBatch*/) {
  if (mode_ == Mode::errorlog) {
    const auto& errors = reply.getErrors();
    if (errors.hasLog()) out_.printInfo("[error] " + errors.getLog().getString());
    if (errors.hasFlags()) out_.printInfo("[flags] " + errors.getFlags().getString());
    return;
  }
  json_.clear();
  json_.writeMessageSilent(reply);
  out_.printInfo(json_.toString());
}

void PollerCli::run() {
  // Before any thread exists (the lookup starts some): an end request then
  // waits for the hook's thread instead of killing the process mid-print.
  const ExitHook::BlockedEndSignals blocked;
  deviceLookup_.setLogger(logger());
  // Written so that NaN fails too: it is not greater than zero either.
  if (!(frequency_ > 0)) throw ReturnCodeError::error("%s must be positive", "frequency");
  if (!std::isfinite(frequency_)) throw ReturnCodeError::error("%s must be a finite number", "frequency");
  const auto device = deviceLookup_.getSingleDevice();
  logger().printInfo("Polling of " + device.toString() + " at " + core::messages::doubleToString(frequency_) + " Hz");

  RawPollingConnection connection(device);
  fillRequest(mode_, connection.getRequest());
  ReplyPrinter printer(mode_, logger());
  connection.setMessageListener(printer);
  connection.getPollTask().setFrequency(frequency_);
  connection.start();

  std::mutex mutex;
  std::condition_variable ended;
  bool stopped = false;
  const ExitHook hook([&] {
    connection.shutdown();
    const std::lock_guard lock(mutex);
    stopped = true;
    ended.notify_all();
  });
  std::unique_lock lock(mutex);
  ended.wait(lock, [&] { return stopped; });
}

}  // namespace vaxo::gui::tools::cli::internal
