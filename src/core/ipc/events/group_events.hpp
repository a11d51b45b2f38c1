#pragma once
// Single reusable records that their owner keeps for its whole life and
// hands to listeners again and again: the synchronised feedback of a group
// of modules and the info of every member of a group. The member records
// are made with the event and overwritten in place; the record types are
// parameters (the plain records of the message model in the program).

#include <cstdint>
#include <string>
#include <vector>

#include "core/ipc/events/info_event.hpp"
#include "core/ipc/timestamp.hpp"
#include "util/errors.hpp"

namespace vaxo::core::ipc::events {

namespace detail {

template <typename T>
std::string listText(const std::vector<T>& records) {
  std::string text = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i != 0) text += ", ";
    text += recordText(records[i]);
  }
  return text + "]";
}

}  // namespace detail

template <typename Feedback>
class GroupFeedbackEvent final : public TimestampedEvent {
 public:
  // One fresh record per member, in the order of the group's address map.
  explicit GroupFeedbackEvent(std::size_t members) : feedbacks_(members) {}

  std::int64_t getSyncTime() const { return syncTime_; }
  void setSyncTime(std::int64_t syncTime) { syncTime_ = syncTime; }
  std::vector<Feedback>& getFeedbacks() { return feedbacks_; }
  const std::vector<Feedback>& getFeedbacks() const { return feedbacks_; }

  std::string toString() const override {
    return "GroupFeedbackEvent(super=" + TimestampedEvent::toString() + ", syncTime=" + std::to_string(syncTime_) +
           ", feedbacks=" + detail::listText(feedbacks_) + ")";
  }

 private:
  std::int64_t syncTime_ = 0;
  std::vector<Feedback> feedbacks_;
};

template <typename Info>
class GroupInfoEvent final : public TimestampedEvent {
 public:
  // IllegalArgumentError "Length of group feedback must be positive." for a
  // negative member count.
  explicit GroupInfoEvent(std::int32_t members) : info_(checkedCount(members)) {}

  // The sync time as set, or the event time while it is unset (-1).
  std::int64_t getSyncTime() const { return syncTime_ == -1 ? getTimestamp() : syncTime_; }
  void setSyncTime(std::int64_t syncTime) { syncTime_ = syncTime; }
  std::vector<Info>& getInfo() { return info_; }
  const std::vector<Info>& getInfo() const { return info_; }

  std::string toString() const override {
    return "GroupInfoEvent(super=" + TimestampedEvent::toString() + ", syncTime=" + std::to_string(getSyncTime()) +
           ", info=" + detail::listText(info_) + ")";
  }

 private:
  static std::size_t checkedCount(std::int32_t members) {
    if (members < 0) throw util::IllegalArgumentError("Length of group feedback must be positive.");
    return static_cast<std::size_t>(members);
  }

  std::int64_t syncTime_ = -1;
  std::vector<Info> info_;
};

}  // namespace vaxo::core::ipc::events
