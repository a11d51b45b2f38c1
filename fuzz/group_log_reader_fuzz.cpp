// Bytes as a group log: the header, the byte-wise search for entries, the
// synchroniser's decoding of every feedback payload into its views, the
// user states and the copies into the group records. A log that is refused
// or read to its end is fine; a crash, a leak or undefined behaviour is not.
// The bytes reach the reader through a memory file, as the reader reads
// files only.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "core/ipc/group/group_log_reader.hpp"
#include "util/report.hpp"

namespace {

using vaxo::core::ipc::group::GroupLogReader;

class Quiet final : public vaxo::util::report::Sink {
 public:
  void write(vaxo::util::report::Stream, std::string_view) override {}
};

// Reads every value the handler is given, so that a record left half
// written is seen by the sanitizers.
class Touch final : public GroupLogReader::GroupFeedbackHandler {
 public:
  void onGroupFeedback(const GroupLogReader::GroupFeedbackEvent& group, const vaxo::core::ipc::events::LocalStateEvent& state,
                       std::int64_t sequence, bool) override {
    sum += static_cast<double>(sequence + group.getSyncTime()) + state.getUserState().getState1();
    for (const auto& record : group.getFeedbacks()) {
      sum += record.getActuator().getVoltage() + static_cast<double>(record.getReceiveSequenceNumber());
    }
  }
  double sum = 0;
};

int memoryFile() {
  static const int fd = ::memfd_create("group_log", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Quiet quiet;
  static const vaxo::util::report::ScopedSink silenced(quiet);
  const int fd = memoryFile();
  if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    Touch touch;
    GroupLogReader::newReader(path)->readFully(touch);
  } catch (const std::exception&) {
    // Refused logs and malformed user states end the reading; nothing else to check.
  }
  return 0;
}
