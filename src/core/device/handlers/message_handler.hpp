#pragma once
// Something that answers protocol requests: one area of a simulated module
// (name, info, actuator, I/O board, debug values), a whole module, or the
// endpoint that routes requests to the modules behind it.
//
// handleMessage gets the decoded request (read only, owned by the caller
// for the call), the reply under construction (shared by every handler of a
// module for this request) and the description of where the request came
// from. A handler writes only the parts it answers, marking each field and
// every enclosing part present, and returns true exactly when it wrote
// something to be sent. Failures are exceptions and pass to the caller; the
// reply may then be partly filled and the caller clears it.
// Handlers are used by one thread at a time and take no locks.

#include "protocol/protos/core/root_message.hpp"

namespace vaxo::core::device::handlers {

class MessageSource;

class MessageHandler {
 public:
  using RootMessage = protocol::protos::core::RootMessage;

  virtual ~MessageHandler() = default;

  virtual bool handleMessage(const MessageSource& source, const RootMessage& request, RootMessage& response) = 0;

 protected:
  MessageHandler() = default;
  MessageHandler(const MessageHandler&) = default;
  MessageHandler& operator=(const MessageHandler&) = default;
};

}  // namespace vaxo::core::device::handlers
