#pragma once
// Requests and answers (doc/frame_format.md): nothing in a frame's header
// tells them apart, its root message does. A module fills sender_id,
// rx_time and tx_time into everything it sends (and num_errors where it
// counts errors); a requester sets none of them. So a root message that
// carries any of the four, present even with the value 0, is a module's,
// and no simulated module answers it, on whichever path it arrives: it is
// dropped unanswered and reported once per sender with
// droppedModuleMessage.
//
//   if (isModuleMessage(request)) report(droppedModuleMessage(sender));

#include <string>

#include "protocol/protos/core/root_message.hpp"
#include "util/ip_address.hpp"

namespace vaxo::protocol {

// Whether message is one only a module sends: it carries sender_id,
// rx_time, tx_time or num_errors.
bool isModuleMessage(const protos::core::RootMessage& message);

// The report of such a message dropped, from sender, one line with its end:
// "Dropped a datagram from /A:P that carries what only a module sends (a
// sender id, a module time or an error count): no module answers it".
std::string droppedModuleMessage(const vaxo::util::SocketAddress& sender);

}  // namespace vaxo::protocol
