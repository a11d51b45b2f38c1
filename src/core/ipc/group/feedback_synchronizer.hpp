#pragma once
// Turns a stream of single module packets into complete group snapshots. A
// group is the set of modules of an address map; a packet belongs to the
// member whose address and sub-address sent it (its content is not
// compared). Packets are fed in the order they were received; a packet
// completes the group when every member has an accepted packet since the
// group was last complete, and the caller then copies the group into its
// preallocated records before feeding the next packet.
//
// Every packet is decoded into a spare view; an accepted one is exchanged
// with its member's view by pointer, so nothing is merged and nothing is
// allocated per packet. A member's view (a whole root message tree) is made
// when its first packet is accepted: the spare that took the packet becomes
// the member's, and a fresh spare takes its place, exactly as the member's
// unused view would have. An address map of thousands of modules of which
// few send thus costs the trees of those few; one shared empty view stands
// for every member that has sent nothing yet. Unusable packets are reported
// by the view that decoded them, once per distinct text and view.
//
// The address map is borrowed and must outlive the synchroniser. One thread
// at a time; the records it fills belong to the caller.
//
//   FeedbackSynchronizer sync(map);
//   if (sync.trySynchronizeReceived(entry.getSource(), entry.getTimestamp(), entry.payload())) sync.copyGroupFeedback(event);

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/ipc/events/group_events.hpp"
#include "core/ipc/network/address_map.hpp"
#include "core/messages/nano/nano_info.hpp"
#include "core/messages/simple/simple_records.hpp"
#include "util/ip_address.hpp"

namespace vaxo::core::ipc::group {

class FeedbackSynchronizer {
 public:
  using GroupFeedbackEvent = events::GroupFeedbackEvent<messages::simple::SimpleFeedback>;
  using GroupInfoEvent = events::GroupInfoEvent<messages::simple::SimpleInfo>;
  class Unfiltered;

  // failuresAbout: the file the packets come from (a log, as the tool shows
  // names), which each packet that does not decode is reported with; empty
  // for packets of the network.
  explicit FeedbackSynchronizer(const network::AddressMap& addressMap, std::string failuresAbout = {});
  FeedbackSynchronizer(const FeedbackSynchronizer&) = delete;
  FeedbackSynchronizer& operator=(const FeedbackSynchronizer&) = delete;
  virtual ~FeedbackSynchronizer();

  // One packet of a log entry: its packed source address (bits 62-63 are
  // ignored), its receive time and its payload (one frame). True exactly
  // when the group is complete after it.
  bool trySynchronizeReceived(std::uint64_t packedSource, std::int64_t time, std::span<const std::byte> payload);
  // The same for a received datagram; IllegalArgumentError "Only IPv4
  // addresses can be coerced to an integer." for an IPv6 source. The bytes
  // are not kept: the caller may reuse them at once.
  bool trySynchronizeReceived(const util::SocketAddress& socketAddress, std::int32_t subAddress, std::int64_t time,
                              std::span<const std::byte> bytes, std::int64_t offset, std::int64_t length);

  bool hasReceivedFromAll() const noexcept;

  // Copies member i's latest packet into record i and the latest receive
  // time (at least 0) into syncTime. Refusals, each before any record is
  // written: IllegalArgumentError without a message for an event of another
  // size; IllegalStateError "No group feedback available" / "No group info
  // available" while the group is incomplete.
  void copyGroupFeedback(GroupFeedbackEvent& event) const;
  // The same for a consumer that reads only some parts of the records: the
  // other parts of each record keep what they held.
  void copyGroupFeedback(GroupFeedbackEvent& event, messages::simple::SimpleFeedback::Parts parts) const;
  void copyGroupInfo(GroupInfoEvent& event) const;

  std::int32_t size() const noexcept { return static_cast<std::int32_t>(views_.size()); }
  // Accepted packets of member i so far, and those that replaced an earlier
  // packet of the same, still incomplete group.
  std::int64_t getReceiveCount(std::int32_t member) const { return receiveCounts_.at(static_cast<std::size_t>(member)); }
  std::int64_t getOverwriteCount(std::int32_t member) const {
    return overwriteCounts_.at(static_cast<std::size_t>(member));
  }
  // Member i's latest accepted packet (or the empty message of construction).
  const messages::nano::NanoInfo& getView(std::int32_t member) const {
    const auto& view = views_.at(static_cast<std::size_t>(member));
    return view != nullptr ? *view : emptyView();
  }

 protected:
  // Whether a decoded packet counts: here, a reply to a feedback poll (its
  // echo holds a transmit time and a sequence number).
  virtual bool isValidResponse(const messages::nano::NanoInfo& view) const;

 private:
  bool synchronize(std::int32_t index, std::int64_t time, std::span<const std::byte> bytes, std::int64_t offset,
                   std::int64_t length);
  void checkCopy(std::size_t records, const char* incomplete) const;
  static const messages::nano::NanoInfo& emptyView();

  std::unique_ptr<messages::nano::NanoInfo> newView() const;

  const network::AddressMap& addressMap_;
  std::string failuresAbout_;                                 // for the views' failure lines
  std::unique_ptr<messages::nano::NanoInfo> scratch_;         // every packet is decoded here first
  std::vector<std::unique_ptr<messages::nano::NanoInfo>> views_;  // member i's latest accepted packet, null before
  std::vector<bool> hasReceived_;                            // member i has a packet in the current group
  std::size_t missing_;                                      // members without a packet in the current group
  std::vector<std::int64_t> receiveCounts_;                  // source of the receive sequence numbers
  std::vector<std::int64_t> overwriteCounts_;
};

// Accepts every packet that decodes: the info replies of a log.
class FeedbackSynchronizer::Unfiltered final : public FeedbackSynchronizer {
 public:
  using FeedbackSynchronizer::FeedbackSynchronizer;

 protected:
  bool isValidResponse(const messages::nano::NanoInfo& view) const override;
};

}  // namespace vaxo::core::ipc::group
