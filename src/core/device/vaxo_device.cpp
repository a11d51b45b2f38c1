/*
 * Answers a request by letting the echo step and then each handler in turn write into one shared
 * reply. Handlers report whether they answered. The sender id and both times follow once, after
 * the last handler.
 */
#include "core/device/vaxo_device.hpp"

#include "core/device/handlers/info_handler.hpp"
#include "core/device/handlers/message_source.hpp"
#include "core/device/handlers/name_handler.hpp"
#include "core/ipc/timestamp.hpp"

namespace vaxo::core::device {

VaxoDevice::VaxoDevice(std::unique_ptr<drivers::ProtobufDB> database)
    : database_(std::move(database)), startTime_(ipc::Timestamp::now()) {
  const RootMessage& stored = database_->getMessage();
  auto name = std::make_unique<handlers::NameHandler>(*database_, stored.getSettings().getName());
  auto info = std::make_unique<handlers::InfoHandler>(*database_, stored.getFirmwareInfo(), stored.getHardwareInfo(),
                                                      stored.getEthernetInfo());
  // Taken before the moves below, which leave name and info null. The handlers stay put on the
  // heap, so both pointers hold when the vector grows.
  nameHandler_ = name.get();
  infoHandler_ = info.get();
  handlers_.push_back(std::move(name));
  handlers_.push_back(std::move(info));
}

VaxoDevice::~VaxoDevice() = default;

void VaxoDevice::addHandler(std::unique_ptr<handlers::MessageHandler> handler) {
  handlers_.push_back(std::move(handler));
}

bool VaxoDevice::handleMessage(const handlers::MessageSource& source, const RootMessage& request,
                               RootMessage& response) {
  bool handled = false;
  if (request.hasEcho()) {
    response.getMutableEcho().copyFrom(request.getEcho());
    handled = true;
  }
  for (const auto& handler : handlers_) {
    // The call stands left of ||: on the right it would be skipped once handled is true.
    handled = handler->handleMessage(source, request, response) || handled;
  }
  if (!handled) return false;
  // Times on the wire are unsigned; a request stamped before the module
  // existed (only an injected source can do that) reads as 0.
  const std::int64_t rx = source.rxTimestamp() - startTime_;
  // Taken after the handlers, so it includes their work: start 1000, received 1500, now 1800 gives
  // 500 and 800.
  const std::int64_t tx = ipc::Timestamp::now() - startTime_;
  response.setSenderId(database_->getMessage().getSenderId());
  response.setRxTime(static_cast<std::uint64_t>(rx < 0 ? 0 : rx));
  response.setTxTime(static_cast<std::uint64_t>(tx < 0 ? 0 : tx));
  return true;
}

}  // namespace vaxo::core::device
