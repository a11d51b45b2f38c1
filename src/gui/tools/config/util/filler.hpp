#pragma once
// A callback that receives a cleared root message and fills it: how the
// senders of the command infrastructure take the message they send.

#include <functional>

#include "protocol/protos/core/root_message.hpp"

namespace vaxo::gui::tools::config::util {

using Filler = std::function<void(protocol::protos::core::RootMessage&)>;

}  // namespace vaxo::gui::tools::config::util
