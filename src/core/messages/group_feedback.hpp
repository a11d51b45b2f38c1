#pragma once
// The feedback of a group of modules taken at one synchronisation time, in
// the group's member order, and its info form. Implemented by the group
// events.

#include <cstdint>

#include "core/messages/feedback.hpp"
#include "core/messages/info.hpp"

namespace vaxo::core::messages {

class GroupFeedback {
 public:
  virtual ~GroupFeedback() = default;
  // The member at index 0 to getSize() - 1.
  virtual const Feedback& getFeedback(std::int32_t index) const = 0;
  virtual std::int32_t getSize() const = 0;
  // Microseconds since the epoch.
  virtual std::int64_t getSyncTime() const = 0;
};

// A group info's getFeedback returns the member's info.
class GroupInfo : public GroupFeedback {
 public:
  virtual const Info& getInfo(std::int32_t index) const = 0;
};

}  // namespace vaxo::core::messages
