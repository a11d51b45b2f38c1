#pragma once
// Replays the per-module feedback of a group log as complete group
// feedbacks. For now this holds the receiving side only: the interface
// through which the reader hands each complete group to its one handler, on
// the reader's thread.

#include <cstdint>

#include "core/ipc/events/group_events.hpp"
#include "core/ipc/events/local_state_event.hpp"
#include "core/messages/simple/simple_records.hpp"

namespace vaxo::core::ipc::group {

class GroupLogReader {
 public:
  using GroupFeedbackEvent = events::GroupFeedbackEvent<messages::simple::SimpleFeedback>;

  // Receives each complete group once: the group event (its syncTime and one
  // freshly copied record per member, in address-map order), the latest
  // local user state read before the group completed, the group's sequence
  // number (0 for the first group of a reader, then counting up) and a flag
  // the reader always sets. Both records stay the reader's and are
  // overwritten by the next group: a handler copies what it keeps. A failure
  // passes back to the reader's caller.
  class GroupFeedbackHandler {
   public:
    virtual ~GroupFeedbackHandler() = default;
    virtual void onGroupFeedback(const GroupFeedbackEvent& group, const events::LocalStateEvent& localState,
                                 std::int64_t sequence, bool endOfBatch) = 0;
  };

  GroupLogReader() = delete;
};

}  // namespace vaxo::core::ipc::group
