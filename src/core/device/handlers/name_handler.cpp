#include "core/device/handlers/name_handler.hpp"

namespace vaxo::core::device::handlers {

bool NameHandler::handleMessage(const MessageSource& /*source*/, const RootMessage& request, RootMessage& response) {
  if (request.hasSettings() && request.getSettings().hasName()) {
    const auto& requested = request.getSettings().getName();
    scratchName_.copyFrom(storedName_);
    scratchName_.mergeFrom(requested);
    if (!scratchName_.equals(storedName_)) {
      database_.setAndPersistDelta(
          [&](RootMessage& delta) { delta.getMutableSettings().getMutableName().copyFrom(requested); });
    }
  }
  // A quick-cleared request may keep old values behind cleared flags.
  if (!(request.hasRequestSettings() && request.getRequestSettings())) return false;
  response.getMutableSettings().getMutableName().copyFrom(storedName_);
  return true;
}

}  // namespace vaxo::core::device::handlers
