#pragma once
// Name and family of a simulated module. A request's settings.name changes
// the stored name and/or family (only what it carries; repeating the stored
// values changes nothing); request_settings is answered with the stored
// name part alone. Applying a name is not an answer of its own. A change
// that would make the module's replies longer than a lookup reads
// (ReplyLimits) fails with IllegalArgumentError "Name and family too long
// for a lookup reply: ..." (the lengths asked for and the limit) and
// changes nothing; the handlers after this one then do not see the request.
// Borrows the module's store and its stored name part for its whole life.

#include "core/device/drivers/protobuf_db.hpp"
#include "core/device/handlers/message_handler.hpp"
#include "protocol/protos/settings/name.hpp"

namespace vaxo::core::device::handlers {

class NameHandler final : public MessageHandler {
 public:
  NameHandler(drivers::ProtobufDB& database, const protocol::protos::settings::Name& storedName)
      : storedName_(storedName), database_(database) {}

  bool handleMessage(const MessageSource& source, const RootMessage& request, RootMessage& response) override;

 private:
  const protocol::protos::settings::Name& storedName_;  // inside the store's message
  protocol::protos::settings::Name scratchName_;        // the stored name with the request merged in
  drivers::ProtobufDB& database_;
};

}  // namespace vaxo::core::device::handlers
