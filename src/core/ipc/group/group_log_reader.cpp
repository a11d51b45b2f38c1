/*
 * Drives the replay as a pull loop: hasNext() feeds entries to the synchroniser until one
 * completes a group, and next() copies that group out before more is read. User-state entries met
 * on the way overwrite the local state, so a handler sees the one that preceded the completing
 * packet. The digest starts from the header and grows with the entries if asked for. rewound()
 * moves the open file into a new reader, whose state starts afresh.
 */
#include "core/ipc/group/group_log_reader.hpp"

#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "core/io/binary/raw/channel_errors.hpp"
#include "core/io/binary/vaxolog/log_errors.hpp"
#include "core/ipc/timestamp.hpp"
#include "hashing/city_hash.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"
#include "util/shown.hpp"

namespace vaxo::core::ipc::group {

namespace vaxolog = io::binary::vaxolog;

namespace {

// The digest of what a pass read: the CityHash64 of each piece, chained in
// order (the golden-ratio combine), at a few percent of the pass's cost and
// no defence against a file made to collide.
constexpr std::uint64_t kFirstDigest = 0;

// The shifted old digest goes into the sum, so the same pieces in another order normally give
// another result. Unsigned arithmetic wraps by design.
std::uint64_t mix(std::uint64_t digest, std::span<const std::byte> bytes) noexcept {
  return digest ^ (hashing::cityHash64(bytes) + 0x9E3779B97F4A7C15u + (digest << 6) + (digest >> 2));
}

template <typename T>
std::uint64_t mixValue(std::uint64_t digest, T value) noexcept {
  return mix(digest, std::as_bytes(std::span<const T, 1>(&value, 1)));
}

std::uint64_t mixEntry(std::uint64_t digest, const vaxolog::LogEntry& entry) noexcept {
  // Four 64-bit values in an array have no padding, so no stray bytes reach the hash.
  const std::int64_t fields[] = {entry.magic, entry.source, entry.timestamp, entry.length};
  digest = mix(digest, std::as_bytes(std::span(fields)));
  return mix(digest, entry.payloadBytes());
}

std::uint64_t mixHeader(std::uint64_t digest, const GroupLogReader::LogHeader& header) noexcept {
  digest = mixValue(digest, header.getStartTime());
  digest = mixValue(digest, header.hasAbsoluteTimeOffset());
  digest = mixValue(digest, header.getAbsoluteTimeOffset());
  for (const network::DeviceAddress& address : header.getAddressMap()->getAddresses()) {
    digest = mixValue(digest, address.toLong());
  }
  return digest;
}

}  // namespace

std::unique_ptr<GroupLogReader> GroupLogReader::newReader(const std::filesystem::path& file) {
  // With an error code, exists() answers false instead of throwing, so a path that cannot be
  // examined is refused with the same message.
  std::error_code error;
  if (!std::filesystem::exists(file, error)) throw util::IllegalArgumentError("File does not exist");
  return wrap(vaxolog::VaxoLogReader::openFile(file));
}

std::unique_ptr<GroupLogReader> GroupLogReader::wrap(std::unique_ptr<vaxolog::VaxoLogReader> reader) {
  const LogHeader header = reader->readHeader();
  if (!header.hasAddressMap()) throw util::IllegalArgumentError("Log must contain an address map");
  return std::unique_ptr<GroupLogReader>(new GroupLogReader(std::move(reader), header));
}

// The synchroniser keeps a reference to the address map, so it is given the one from the header_
// field, not from the parameter. reader_ and header_ must stay declared before synchronizer_ and
// digest_, whose initialisers read them.
GroupLogReader::GroupLogReader(std::unique_ptr<vaxolog::VaxoLogReader> reader, const LogHeader& header)
    : reader_(std::move(reader)),
      header_(header),
      // A packet that does not decode is told with the log's name.
      synchronizer_(*header_.getAddressMap(),
                    reader_->file().empty() ? std::string() : util::shown(reader_->file().native())),
      digest_(mixHeader(kFirstDigest, header_)) {}

GroupLogReader::~GroupLogReader() = default;

// Each call reads on from the last entry: calling it twice without next() passes over a group.
bool GroupLogReader::hasNext() {
  if (ended_) return false;
  try {
    while (reader_->hasNextEntry()) {
      reader_->readNextEntry(entry_);
      // Mixed in before the switch, so that info entries count towards the digest too.
      if (digesting_) digest_ = mixEntry(digest_, entry_);
      switch (entry_.magic) {
        case vaxolog::kFeedbackMagic:
          if (synchronizer_.trySynchronizeReceived(static_cast<std::uint64_t>(entry_.source), entry_.timestamp,
                                                   entry_.payloadBytes())) {
            return true;
          }
          break;
        case vaxolog::kUserStateMagic:
          localState_.copyFrom(entry_.timestamp, entry_.payloadBytes());
          break;
        default:  // info replies carry nothing a group needs
          break;
      }
    }
  } catch (const io::binary::raw::EndOfFileError& cut) {
    // A log whose last entry was cut off (a recorder that stopped mid-write)
    // is read up to the cut.
    util::report::err("Warning: " + vaxolog::endOfFileLine(reader_->file(), cut.what()) + "\n");
  }
  // Reached at the regular end and after a cut, so the warning is not repeated by later calls.
  // Other failures leave the flag unset.
  ended_ = true;
  return false;
}

const GroupLogReader::GroupFeedbackEvent& GroupLogReader::next() {
  return copyGroup(messages::simple::SimpleFeedback::kAllParts);
}

const GroupLogReader::GroupFeedbackEvent& GroupLogReader::copyGroup(messages::simple::SimpleFeedback::Parts parts) {
  // Checked before the records are made, so that an early call allocates nothing. Later calls rely
  // on the synchroniser's own check.
  if (!groupEvent_) {
    if (!synchronizer_.hasReceivedFromAll()) throw util::IllegalStateError("No group feedback available");
    groupEvent_.emplace(static_cast<std::size_t>(header_.getAddressMap()->size()));
  }
  synchronizer_.copyGroupFeedback(*groupEvent_, parts);
  // This is the time of the replay; the packets' receive time is in the event's syncTime.
  groupEvent_->setTimestamp(Timestamp::now());
  return *groupEvent_;
}

void GroupLogReader::next(GroupFeedbackHandler& handler) {
  const GroupFeedbackEvent& group = copyGroup(handler.partsRead());
  // Advanced before the handler runs, so a handler that throws has still used up its number.
  const std::int64_t sequence = sequence_++;
  handler.onGroupFeedback(group, localState_, sequence, true);
}

void GroupLogReader::readFully(GroupFeedbackHandler& handler) {
  try {
    while (hasNext()) next(handler);
  } catch (...) {
    // stop() swallows a closing error, so the caller gets the failure that ended the loop.
    stop();
    throw;
  }
  stop();
}

void GroupLogReader::stop() noexcept {
  try {
    close();
  } catch (...) {
    // Closing a file that was only read loses nothing.
  }
}

void GroupLogReader::close() {
  // reader_ is null once rewound() has moved it out.
  if (reader_ != nullptr) reader_->close();
}

std::unique_ptr<GroupLogReader> GroupLogReader::rewound() {
  if (reader_ == nullptr) throw util::IllegalStateError("The log was handed on");
  reader_->rewind();
  // Set before wrap(), which can throw while reading the header again; by then reader_ is gone,
  // and hasNext() must not touch it.
  ended_ = true;
  std::unique_ptr<GroupLogReader> again = wrap(std::move(reader_));
  // The new digest already covers the header, and no entry has been read yet, so setting the flag
  // here misses nothing.
  again->digesting_ = digesting_;
  return again;
}

std::int32_t GroupLogReader::getEntryCount(const std::filesystem::path& file) {
  const std::unique_ptr<GroupLogReader> reader = newReader(file);
  // Counting calls hasNext() alone, so no group is copied and no group event is made.
  std::int32_t count = 0;
  try {
    while (reader->hasNext()) ++count;
  } catch (...) {
    reader->stop();
    throw;
  }
  reader->stop();
  return count;
}

}  // namespace vaxo::core::ipc::group
