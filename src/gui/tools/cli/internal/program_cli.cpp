/*
 * Replaces the application firmware of one module in a fixed sequence: check the image, select the
 * device, bring it into its bootloader, write, then request the application start. A failure in
 * any step up to the write leaves run() by an exception, so each step can rely on the ones before
 * it.
 */
#include "gui/tools/cli/internal/program_cli.hpp"

#include "gui/services/bootloader/write_task.hpp"
#include "gui/tools/cli/parser/options.hpp"
#include "gui/tools/config/util/module_utils.hpp"
#include "util/errors.hpp"

namespace vaxo::gui::tools::cli::internal {
namespace {

using config::util::ModuleUtils;
using config::util::ReturnCodeError;
using services::bootloader::WriteTask;

}  // namespace

void ProgramCli::declareCommandOptions(parser::Options& options) {
  options.value({"--application"}, "Application firmware file", application_);
  options.add(deviceLookup_);
}

void ProgramCli::run() {
  deviceLookup_.setLogger(logger());
  // Has to precede checkImage, which dereferences application_.
  if (!shouldLoadFile(application_)) throw ReturnCodeError::error("Invalid '--application' file : %s", "null");
  // Before the module is touched: an image the writer would refuse must not
  // reboot a running application into its bootloader first.
  WriteTask::checkImage(*application_);
  const auto device = deviceLookup_.getSingleDevice();

  BootloaderSearch search(logger(), searchOptions_);
  if (!search.reach(device)) {
    logger().printInfo("Unable to get into bootloader mode due to timeout");
    throw vaxo::util::IllegalStateError("Failed to get into bootloader");
  }
  logger().printInfo("Device is in bootloader");

  // Same host and sub-address as the selected device, with the bootloader's port in place of the
  // device's own.
  const core::ipc::network::DeviceAddress bootloader(
      vaxo::util::SocketAddress(device.getAddress(), searchOptions_.bootloaderPort), device.getSubAddress());
  WriteTask task(bootloader, application_, writerOptions_);
  task.call();

  logger().printInfo("Booting into application.");
  // Takes the original device because the bootloader port is passed separately.
  if (!ModuleUtils::sendSingleTcpPacket(device, searchOptions_.bootloaderPort, ModuleUtils::BOOT_APPLICATION)) {
    logger().printError("[Warning]: the boot request did not reach " + device.toString() +
                        "; it stays in its bootloader until it restarts.");
  }
}

}  // namespace vaxo::gui::tools::cli::internal
