#include "gui/tools/cli/internal/poller_cli.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "core/ipc/event_subscriber.hpp"
#include "core/messages/double_text.hpp"
#include "gui/tools/cli/parser/options.hpp"
#include "gui/tools/cli/parser/value_converters.hpp"
#include "gui/tools/config/util/raw_polling_connection.hpp"
#include "gui/tools/exit_hook.hpp"
#include "protocol/protos/core/ethernet_info.hpp"
#include "util/shown.hpp"
#include "wirelet/json_sink.hpp"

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

namespace {

// Prints each reply as the mode says; runs on the connection's input thread.
class ReplyPrinter final : public core::ipc::EventSubscriber<PollerCli::RootMessage> {
 public:
  ReplyPrinter(PollerCli::Mode mode, const config::mixin::LoggerMixin& out) : mode_(mode), out_(out) {}

  void onEvent(PollerCli::RootMessage& reply, std::int64_t /*sequence*/, bool /*endOfBatch*/) override {
    replies.fetch_add(1, std::memory_order_relaxed);
    if (mode_ == PollerCli::Mode::errorlog) {
      const auto& errors = reply.getErrors();
      // The module's texts: shown, one line each, never acting on the terminal.
      if (errors.hasLog()) out_.printInfo("[error] " + vaxo::util::shown(errors.getLog().getString()));
      if (errors.hasFlags()) out_.printInfo("[flags] " + vaxo::util::shown(errors.getFlags().getString()));
      return;
    }
    json_.clear();
    json_.writeMessageSilent(reply);
    out_.printInfo(config::mixin::DataText{json_.toString()});
  }

  std::atomic<std::int64_t> replies{0};

 private:
  PollerCli::Mode mode_;
  const config::mixin::LoggerMixin& out_;
  // Reused for every reply: the input thread is its only user.
  wirelet::JsonSink json_ = wirelet::JsonSink::newPrettyInstance();
};

}  // namespace

struct PollerCli::Session::State {
  State(Mode mode, const DeviceAddress& device, const config::mixin::LoggerMixin& out)
      : printer(mode, out), connection(device) {}
  ReplyPrinter printer;
  // Destroyed first: its threads call the printer.
  RawPollingConnection connection;
};

PollerCli::Session::Session(Mode mode, const DeviceAddress& device, double frequency,
                            const config::mixin::LoggerMixin& out)
    : state_(std::make_unique<State>(mode, device, out)) {
  // The mode's request and listener are in place before the first tick, so
  // the first request already asks for the mode's parts.
  fillRequest(mode, state_->connection.getRequest());
  state_->connection.setMessageListener(state_->printer);
  state_->connection.getPollTask().setFrequency(frequency);
  state_->connection.start();
}

PollerCli::Session::~Session() { shutdown(); }

void PollerCli::Session::shutdown() { state_->connection.shutdown(); }

std::int64_t PollerCli::Session::replies() const { return state_->printer.replies.load(std::memory_order_relaxed); }

void PollerCli::run() {
  // Before any thread exists (the lookup starts some): an end request then
  // waits for the hook's thread instead of killing the process mid-print.
  const ExitHook::BlockedEndSignals blocked;
  // The JSON modes keep standard output for the replies alone, so that it
  // can go straight into a JSON reader; what the command says about its
  // device selection and its rate goes to standard error there.
  notices_.verbose = logger().verbose;
  notices_.debug = logger().debug;
  notices_.allToStandardError = mode_ != Mode::errorlog;
  deviceLookup_.setLogger(notices_);
  // Written so that NaN fails too: it is not greater than zero either. An
  // infinite rate is the poll task's shortest period.
  if (!(frequency_ > 0)) throw ReturnCodeError::error("%s must be positive", "frequency");
  const auto device = deviceLookup_.getSingleDevice();
  notices_.printInfo("Polling of " + device.toString() + " at " + core::messages::doubleToString(frequency_) + " Hz");

  Session session(mode_, device, frequency_, logger());
  std::mutex mutex;
  std::condition_variable ended;
  bool stopped = false;
  const ExitHook hook([&] {
    session.shutdown();
    const std::lock_guard lock(mutex);
    stopped = true;
    ended.notify_all();
  });
  std::unique_lock lock(mutex);
  ended.wait(lock, [&] { return stopped; });
}

}  // namespace vaxo::gui::tools::cli::internal
