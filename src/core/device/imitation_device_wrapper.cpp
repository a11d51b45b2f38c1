#include "core/device/imitation_device_wrapper.hpp"

#include <algorithm>
#include <exception>
#include <random>

#include "core/device/handlers/message_source.hpp"

namespace vaxo::core::device {

ImitationDeviceWrapper::ImitationDeviceWrapper() {
  std::random_device seed;
  std::mt19937 random(seed());
  senderIdBase_ = static_cast<std::int64_t>(random() & 0x7FFFFFFFU);
}

void ImitationDeviceWrapper::updateIdentifiers(const DeviceList& devices) const {
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const auto id = static_cast<std::uint64_t>(senderIdBase_) | static_cast<std::uint64_t>(i) << 32;
    devices[i]->getDatabase().getMessage().setSenderId(id);
  }
}

void ImitationDeviceWrapper::setSenderIdBase(std::int64_t senderIdBase) {
  senderIdBase_ = senderIdBase;
  updateIdentifiers(devices_);
}

void ImitationDeviceWrapper::setDevices(DeviceList devices) {
  updateIdentifiers(devices);
  devices_ = std::move(devices);
}

bool ImitationDeviceWrapper::handleMessage(const handlers::MessageSource& source, const RootMessage& request,
                                           RootMessage& response) {
  if (devices_.empty()) return false;
  const std::size_t count = std::min(devices_.size(), kMaxDevices);
  const std::int32_t target = source.localSubAddress();
  if (target == kAllDevices) {
    // One module's failure (a request it cannot apply, a reply that cannot
    // be sent) must not silence the others: every module gets its turn, and
    // the first failure is passed on afterwards.
    std::exception_ptr failure;
    for (std::size_t i = 0; i < count; ++i) {
      try {
        if (devices_[i]->handleMessage(source, request, response)) {
          source.onResponse().sendResponse(static_cast<std::int32_t>(i), response);
        }
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
      response.clearQuick();
    }
    if (failure) std::rethrow_exception(failure);
    return false;
  }
  if (target >= 0 && static_cast<std::size_t>(target) < count) {
    if (devices_[static_cast<std::size_t>(target)]->handleMessage(source, request, response)) {
      source.onResponse().sendResponse(target, response);
    }
  }
  return false;
}

}  // namespace vaxo::core::device
