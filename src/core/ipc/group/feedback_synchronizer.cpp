/*
 * Takes a packet through the member lookup, decoding into the spare view, the acceptance test and
 * the swap into the member's slot, then counts missing_ down to 0. The complete state lasts until
 * the next accepted packet opens a new group, so the copy methods have to run in between. missing_
 * always equals the number of false flags in hasReceived_.
 */
#include "core/ipc/group/feedback_synchronizer.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "util/errors.hpp"

namespace vaxo::core::ipc::group {

namespace {

// Bits 0-61 of a packed device address; 62-63 are no part of it.
constexpr std::uint64_t kPackedAddressBits = (std::uint64_t{1} << 62) - 1;

// Copies member i's view into records[i]; the group's time is the latest
// receive time among them.
template <typename Records, typename... Parts>
std::int64_t copyViews(Records& records, const std::vector<std::unique_ptr<messages::nano::NanoInfo>>& views,
                       Parts... parts) {
  // Receive times 5, 9 and 7 give 9; starting from 0 keeps a negative time out of the result.
  std::int64_t syncTime = 0;
  for (std::size_t i = 0; i < views.size(); ++i) {
    records[i].copyFrom(*views[i], parts...);
    syncTime = std::max(syncTime, records[i].getReceiveTime());
  }
  return syncTime;
}

}  // namespace

// newView() reads failuresAbout_, so that field must stay declared before scratch_.
FeedbackSynchronizer::FeedbackSynchronizer(const network::AddressMap& addressMap, std::string failuresAbout)
    : addressMap_(addressMap),
      failuresAbout_(std::move(failuresAbout)),
      scratch_(newView()),
      views_(static_cast<std::size_t>(addressMap.size())),
      hasReceived_(static_cast<std::size_t>(addressMap.size()), false),
      missing_(static_cast<std::size_t>(addressMap.size())),
      receiveCounts_(static_cast<std::size_t>(addressMap.size()), 0),
      overwriteCounts_(static_cast<std::size_t>(addressMap.size()), 0) {}

std::unique_ptr<messages::nano::NanoInfo> FeedbackSynchronizer::newView() const {
  auto view = std::make_unique<messages::nano::NanoInfo>();
  if (!failuresAbout_.empty()) view->setFailuresAbout(failuresAbout_);
  return view;
}

const messages::nano::NanoInfo& FeedbackSynchronizer::emptyView() {
  static const messages::nano::NanoInfo empty;
  return empty;
}

FeedbackSynchronizer::~FeedbackSynchronizer() = default;

bool FeedbackSynchronizer::trySynchronizeReceived(std::uint64_t packedSource, std::int64_t time,
                                                  std::span<const std::byte> payload) {
  // A source of 0x4000000000000005 has bit 62 set and is looked up as 5. A negative index means
  // the sender is not in the map, and its packet changes nothing.
  const std::int32_t index = addressMap_.getIndexByKey(packedSource & kPackedAddressBits);
  return index >= 0 && synchronize(index, time, payload, 0, static_cast<std::int64_t>(payload.size()));
}

bool FeedbackSynchronizer::trySynchronizeReceived(const util::SocketAddress& socketAddress, std::int32_t subAddress,
                                                  std::int64_t time, std::span<const std::byte> bytes,
                                                  std::int64_t offset, std::int64_t length) {
  const std::int32_t index = addressMap_.getIndexByAddress(socketAddress, subAddress);
  return index >= 0 && synchronize(index, time, bytes, offset, length);
}

bool FeedbackSynchronizer::synchronize(std::int32_t index, std::int64_t time, std::span<const std::byte> bytes,
                                       std::int64_t offset, std::int64_t length) {
  // The view checks the range itself and reports a slice outside the bytes.
  if (!scratch_->parseFrom(time, bytes, offset, length)) return false;
  // Tested before the swap: a rejected packet spoils only the spare, and the member keeps its last
  // accepted view and its counts.
  if (!isValidResponse(*scratch_)) return false;
  const auto member = static_cast<std::size_t>(index);
  std::swap(scratch_, views_[member]);
  // The member's first packet: a spare as fresh as the view it would have had.
  if (scratch_ == nullptr) scratch_ = newView();
  // A finished group is reset here, not on completion, so that it stays copyable and a rejected
  // packet does not end it. With three members the next accepted packet takes missing_ from 0 to 3
  // and then to 2; with one member it goes 0, 1, 0 and every accepted packet completes a group.
  if (hasReceivedFromAll()) {
    std::fill(hasReceived_.begin(), hasReceived_.end(), false);
    missing_ = hasReceived_.size();
  }
  // Numbers count from 0 per member and run on across groups.
  views_[member]->setReceiveSequenceNumber(receiveCounts_[member]++);
  // For two members, the packets A, A, B take missing_ through 1, 1, 0 and leave one overwrite for
  // A. Lowering it for the second A would report a group without B.
  if (hasReceived_[member]) {
    ++overwriteCounts_[member];
  } else {
    --missing_;
  }
  hasReceived_[member] = true;
  return hasReceivedFromAll();
}

bool FeedbackSynchronizer::hasReceivedFromAll() const noexcept { return missing_ == 0; }

bool FeedbackSynchronizer::isValidResponse(const messages::nano::NanoInfo& view) const {
  return view.isResponseToFeedbackRequest();
}

bool FeedbackSynchronizer::Unfiltered::isValidResponse(const messages::nano::NanoInfo& /*view*/) const { return true; }

// copyViews indexes the records and dereferences the views unchecked. Equal sizes keep the index
// in range, and a complete group means that no view is null.
void FeedbackSynchronizer::checkCopy(std::size_t records, const char* incomplete) const {
  if (records != views_.size()) throw util::IllegalArgumentError("");
  if (!hasReceivedFromAll()) throw util::IllegalStateError(incomplete);
}

void FeedbackSynchronizer::copyGroupFeedback(GroupFeedbackEvent& event) const {
  checkCopy(event.getFeedbacks().size(), "No group feedback available");
  event.setSyncTime(copyViews(event.getFeedbacks(), views_));
}

void FeedbackSynchronizer::copyGroupFeedback(GroupFeedbackEvent& event,
                                             messages::simple::SimpleFeedback::Parts parts) const {
  checkCopy(event.getFeedbacks().size(), "No group feedback available");
  event.setSyncTime(copyViews(event.getFeedbacks(), views_, parts));
}

void FeedbackSynchronizer::copyGroupInfo(GroupInfoEvent& event) const {
  checkCopy(event.getInfo().size(), "No group info available");
  event.setSyncTime(copyViews(event.getInfo(), views_));
}

}  // namespace vaxo::core::ipc::group
