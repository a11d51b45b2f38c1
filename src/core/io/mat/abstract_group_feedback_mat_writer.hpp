#pragma once
// The base of the writers that turn the group feedback of a log into one
// MAT file: one double matrix per variable, one row per complete group, one
// column per module (or one for a per-group value), and first of all the
// variable "time" in seconds since the start time. The matrices live in a
// MappedBufferPool, in a folder ".<base>.mat-tmp.vaxo~XXXXXX" of this writer
// alone beside the output, while the log is read;
// finish() writes the whole file, each variable compressed on the shared
// WRITER_POOL, into a temporary file beside name + ".mat", syncs it and
// renames it into place.
//
// On any failure, of finish() or before it, nothing stands under the final
// name (an earlier file of that name stays), the temporary file and folder
// are removed and the error passes on. Driven by one thread; takes no locks.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/io/mat/mapped_buffer_pool.hpp"
#include "core/io/mat/unsafe_double_matrix.hpp"
#include "core/ipc/group/group_log_reader.hpp"
#include "matlab/mat/format/mat5_file.hpp"
#include "matlab/mat/util/task_pool.hpp"
#include "util/output_place.hpp"

namespace vaxo::core::io::mat {

class AbstractGroupFeedbackMatWriter : public ipc::group::GroupLogReader::GroupFeedbackHandler {
 public:
  using SimpleFeedback = messages::simple::SimpleFeedback;
  using GroupFeedbackEvent = ipc::group::GroupLogReader::GroupFeedbackEvent;

  // One thread per available processor at the lowest priority, made on
  // first use and joined when the process ends.
  static matlab::mat::util::TaskPool& WRITER_POOL();
  static DoubleOutputStream& NO_OP_WRITER();

  AbstractGroupFeedbackMatWriter(const AbstractGroupFeedbackMatWriter&) = delete;
  AbstractGroupFeedbackMatWriter& operator=(const AbstractGroupFeedbackMatWriter&) = delete;
  // A writer that never finished releases its storage and folder.
  ~AbstractGroupFeedbackMatWriter() override;

  // IllegalArgumentError "StartTime can't be negative."; IllegalStateError
  // "StartTime has already been set.".
  void setStartTime(std::int64_t startTime);
  // IllegalArgumentError "Unexpected group size" (after the time value).
  void onGroupFeedback(const GroupFeedbackEvent& event, const ipc::events::LocalStateEvent& localState,
                       std::int64_t sequence, bool endOfBatch) final;
  // Writes name + ".mat" and returns that path; into what was found there
  // when the output was located already (OutputAccess::Seeking).
  std::filesystem::path finish(std::optional<util::OutputPlace> located = std::nullopt);

  const std::string& name() const noexcept { return name_; }

 protected:
  // IllegalArgumentError "number of columns must be positive"; negative
  // row counts are refused too.
  AbstractGroupFeedbackMatWriter(std::string name, std::int32_t numRows, std::int32_t numCols);

  // Adds the variable and returns what fills it; the call order is the
  // order of the variables in the file.
  DoubleOutputStream& createDoubleMatrixWriter(const std::string& name, std::int32_t columns);
  std::int32_t numCols() const noexcept { return numCols_; }

  virtual void addValues(const ipc::events::LocalStateEvent& /*localState*/) {}
  virtual void addValues(const SimpleFeedback& feedback) = 0;

 private:
  void releaseStorage() noexcept;

  std::string name_;
  std::int32_t numRows_;
  std::int32_t numCols_;
  std::int64_t startTime_ = -1;
  matlab::mat::format::Mat5File matFile_;
  std::unique_ptr<MappedBufferPool> bufferPool_;
  DoubleOutputStream* timeWriter_;
  bool finished_ = false;
};

}  // namespace vaxo::core::io::mat
