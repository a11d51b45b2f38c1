#pragma once
// Replays a group log: every feedback entry goes to a feedback synchroniser
// over the header's address map, the latest user-state entry is kept as the
// local state, info entries are passed over, and each complete group is
// copied into one reusable group event and handed to a handler with a
// running sequence number. The file is read front to back once.
//
// The reader owns its log reader (and with it the file), its synchroniser,
// its entry, its group event and its local state; a handler receives the
// same two records on every call and copies what it keeps. A log cut off
// inside its last entry counts as ended there: one line "Warning: " and the
// end-of-file message is reported on standard error. A log cut while it is
// read is no such log: the channel's "<log> became shorter while it was
// read" passes to the caller, as every other failure does. One thread; nothing is allocated per entry or group.
//
//   auto reader = GroupLogReader::newReader(path);
//   reader->readFully(handler);  // stops the reader, also on failure

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/io/binary/vaxolog/log_format.hpp"
#include "core/io/binary/vaxolog/vaxo_log_reader.hpp"
#include "core/ipc/events/group_events.hpp"
#include "core/ipc/events/local_state_event.hpp"
#include "core/ipc/group/feedback_synchronizer.hpp"
#include "core/messages/simple/simple_records.hpp"

namespace vaxo::core::ipc::group {

class GroupLogReader {
 public:
  using GroupFeedbackEvent = events::GroupFeedbackEvent<messages::simple::SimpleFeedback>;
  using LogHeader = io::binary::vaxolog::LogHeader::ImmutableLogHeader;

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
    // The parts of the records this handler reads; only those (and the
    // fields that are no part) are copied for it, the others keep what the
    // records held before. Every part unless a handler says less.
    virtual messages::simple::SimpleFeedback::Parts partsRead() const {
      return messages::simple::SimpleFeedback::kAllParts;
    }
  };

  // Opens the log and reads its header. IllegalArgumentError "File does not
  // exist" (nothing opened) and "Log must contain an address map"; the
  // header's own errors ("Start time in log file can't be negative",
  // "Address Map in log file is empty") and the file's I/O errors pass.
  static std::unique_ptr<GroupLogReader> newReader(const std::filesystem::path& file);
  // Over a log reader whose header has not been read yet.
  static std::unique_ptr<GroupLogReader> wrap(std::unique_ptr<io::binary::vaxolog::VaxoLogReader> reader);

  GroupLogReader(const GroupLogReader&) = delete;
  GroupLogReader& operator=(const GroupLogReader&) = delete;
  ~GroupLogReader();

  const LogHeader& getHeader() const noexcept { return header_; }

  // Reads entries until a group is complete (true) or the log ends (false).
  bool hasNext();
  // The complete group copied into the group event, stamped with the event
  // clock's time. IllegalStateError "No group feedback available" before a
  // group is complete. Reads nothing: twice in a row copies the same group.
  const GroupFeedbackEvent& next();
  // next(), then the group to the handler with the next sequence number.
  void next(GroupFeedbackHandler& handler);
  // Every group of the log to the handler; the reader is stopped afterwards,
  // also when a failure passes. The handler is not closed.
  void readFully(GroupFeedbackHandler& handler);
  // close(), ignoring what closing raises.
  void stop() noexcept;
  void close();
  // A reader of the same log from its first byte, which takes over the file
  // this one has open: so a log read twice is opened once, and held to the
  // length it had then. This reader is left ended, with nothing to close.
  std::unique_ptr<GroupLogReader> rewound();

  // The complete groups of a log, counted by a reader of its own.
  static std::int32_t getEntryCount(const std::filesystem::path& file);

  // A digest of the header and, once keepDigest() was called, of every
  // entry read since (its kind, sender, time and payload): two passes over
  // one log that read the same records have the same digest, so a pass can
  // tell that the log it read again is not the one it read before. A reader
  // that keeps it hands that on to its rewound() one; a pass that needs no
  // digest does not pay for it.
  void keepDigest() noexcept { digesting_ = true; }
  std::uint64_t digest() const noexcept { return digest_; }

 private:
  GroupLogReader(std::unique_ptr<io::binary::vaxolog::VaxoLogReader> reader, const LogHeader& header);
  const GroupFeedbackEvent& copyGroup(messages::simple::SimpleFeedback::Parts parts);

  std::unique_ptr<io::binary::vaxolog::VaxoLogReader> reader_;
  const LogHeader header_;
  io::binary::vaxolog::LogEntry entry_;  // refilled for every entry
  FeedbackSynchronizer synchronizer_;
  // Made when the first group is complete: a map of many modules that never
  // all send costs no records.
  std::optional<GroupFeedbackEvent> groupEvent_;
  events::LocalStateEvent localState_;
  std::int64_t sequence_ = 0;  // groups delivered to a handler so far
  std::uint64_t digest_;    // of the header and the entries read
  bool digesting_ = false;  // whether the entries go into digest_
  bool ended_ = false;         // the log has answered false once
};

}  // namespace vaxo::core::ipc::group
