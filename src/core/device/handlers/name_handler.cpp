#include "core/device/handlers/name_handler.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "core/device/reply_limits.hpp"
#include "util/errors.hpp"

namespace vaxo::core::device::handlers {

bool NameHandler::handleMessage(const MessageSource& /*source*/, const RootMessage& request, RootMessage& response) {
  if (request.hasSettings() && request.getSettings().hasName()) {
    const auto& requested = request.getSettings().getName();
    scratchName_.copyFrom(storedName_);
    scratchName_.mergeFrom(requested);
    if (!scratchName_.equals(storedName_)) {
      // Refused before anything changes: a module whose replies outgrew what
      // a lookup reads is never found again until the process restarts.
      const std::int64_t identity = std::int64_t{database_.getMessage().getSerializedSize()} -
                                    storedName_.getSerializedSize() + scratchName_.getSerializedSize() +
                                    ReplyLimits::kEnclosingGrowth;
      if (identity > ReplyLimits::kMaxIdentitySize) {
        throw util::IllegalArgumentError(fmt::format(
            "Name and family too long for a lookup reply: a rename to a name of {} bytes and a family of {} bytes "
            "would make replies of up to {} bytes, longer than the {} bytes a lookup reads; not applied",
            scratchName_.getName().getString().size(), scratchName_.getFamily().getString().size(),
            ReplyLimits::longestReply(identity), ReplyLimits::kMaxDatagram));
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
