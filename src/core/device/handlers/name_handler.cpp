#include "core/device/handlers/name_handler.hpp"

#include <cstdint>

#include "core/device/reply_limits.hpp"
#include "core/util/errors.hpp"

namespace vaxo::core::device::handlers {

bool NameHandler::handleMessage(const MessageSource& /*source*/, const RootMessage& request, RootMessage& response) {
  if (request.hasSettings() && request.getSettings().hasName()) {
    const auto& requested = request.getSettings().getName();
    scratchName_.copyFrom(storedName_);
    scratchName_.mergeFrom(requested);
    if (!scratchName_.equals(storedName_)) {
      // Refused before anything changes: a module whose info reply no longer
      // fits a frame stops answering lookups until the process restarts.
      const std::int64_t identity = std::int64_t{database_.getMessage().getSerializedSize()} -
                                    storedName_.getSerializedSize() + scratchName_.getSerializedSize() +
                                    ReplyLimits::kEnclosingGrowth;
      if (identity > ReplyLimits::kMaxIdentitySize) {
        throw util::IllegalArgumentError("Name and family too long for a reply frame");
      }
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
