#include "core/io/mat/abstract_group_feedback_mat_writer.hpp"

#include <exception>
#include <utility>

#include "matlab/mat/format/mat5_writer.hpp"
#include "matlab/mat/format/mat_matrix.hpp"
#include "matlab/mat/types/sinks.hpp"
#include "util/errors.hpp"
#include "util/replacing_file.hpp"

namespace vaxo::core::io::mat {

using matlab::mat::format::Mat5;
using matlab::mat::types::MatlabType;

namespace {

class NoOpWriter final : public DoubleOutputStream {
 public:
  void addValue(double /*value*/) override {}
};

std::int32_t checkedCols(std::int32_t numCols) {
  if (numCols < 1) throw util::IllegalArgumentError("number of columns must be positive");
  return numCols;
}

std::int32_t checkedRows(std::int32_t numRows) {
  if (numRows < 0) throw util::IllegalArgumentError("number of rows can't be negative");
  return numRows;
}

}  // namespace

matlab::mat::util::TaskPool& AbstractGroupFeedbackMatWriter::WRITER_POOL() {
  // Bounded by the address space a limit leaves: an export that passes
  // under a limit passes under every larger one.
  static matlab::mat::util::TaskPool pool(
      matlab::mat::util::threadsWithinAddressLimit(matlab::mat::util::availableProcessors()), "mat-writer-pool-", true);
  return pool;
}

DoubleOutputStream& AbstractGroupFeedbackMatWriter::NO_OP_WRITER() {
  static NoOpWriter writer;
  return writer;
}

AbstractGroupFeedbackMatWriter::AbstractGroupFeedbackMatWriter(std::string name, std::int32_t numRows,
                                                               std::int32_t numCols)
    : name_(std::move(name)),
      numRows_(checkedRows(numRows)),
      numCols_(checkedCols(numCols)),
      bufferPool_(std::make_unique<MappedBufferPool>(
          std::filesystem::path(name_).parent_path(),
          "." + std::filesystem::path(name_).filename().string() + ".mat-tmp.", name_ + ".mat")),
      timeWriter_(&createDoubleMatrixWriter("time", 1)) {
  // A killed export's storage goes with the next export of the same output,
  // even one small enough to need no storage of its own.
  bufferPool_->removeLeftovers();
}

AbstractGroupFeedbackMatWriter::~AbstractGroupFeedbackMatWriter() {
  if (!finished_) releaseStorage();
}

void AbstractGroupFeedbackMatWriter::releaseStorage() noexcept {
  try {
    matFile_.close();
  } catch (...) {
    // the storage goes with the pool below in any case
  }
  try {
    bufferPool_->close();
  } catch (...) {
    // reported by the failure that brought us here
  }
}

DoubleOutputStream& AbstractGroupFeedbackMatWriter::createDoubleMatrixWriter(const std::string& name,
                                                                            std::int32_t columns) {
  if (numRows_ == 0 || columns == 0) {
    matFile_.addArray(name, false, Mat5::newNumerical({numRows_, columns}, MatlabType::Double,
                                                      Mat5::getDefaultBufferAllocator()));
    return NO_OP_WRITER();
  }
  auto matrix = std::make_shared<UnsafeDoubleMatrix>(numRows_, columns, *bufferPool_);
  UnsafeDoubleMatrix& writer = *matrix;
  matFile_.addArray(name, false, std::move(matrix));
  return writer;
}

void AbstractGroupFeedbackMatWriter::setStartTime(std::int64_t startTime) {
  if (startTime < 0) throw util::IllegalArgumentError("StartTime can't be negative.");
  if (startTime_ != -1) throw util::IllegalStateError("StartTime has already been set.");
  startTime_ = startTime;
}

void AbstractGroupFeedbackMatWriter::onGroupFeedback(const GroupFeedbackEvent& event,
                                                     const ipc::events::LocalStateEvent& localState,
                                                     std::int64_t /*sequence*/, bool /*endOfBatch*/) {
  double t = 0.0;
  if (startTime_ == -1) {
    startTime_ = event.getSyncTime();
  } else {
    t = static_cast<double>(event.getSyncTime() - startTime_) * 1e-6;
  }
  timeWriter_->addValue(t);
  const auto& feedbacks = event.getFeedbacks();
  if (feedbacks.size() != static_cast<std::size_t>(numCols_)) {
    throw util::IllegalArgumentError("Unexpected group size");
  }
  for (const SimpleFeedback& feedback : feedbacks) addValues(feedback);
  addValues(localState);
}

std::filesystem::path AbstractGroupFeedbackMatWriter::finish(std::optional<util::OutputPlace> located) {
  const std::filesystem::path output(name_ + ".mat");
  finished_ = true;
  try {
    // The file is patched as it is written, which only a regular file takes.
    vaxo::util::ReplacingFile file(
        located ? std::move(*located) : vaxo::util::locateOutput(output, vaxo::util::OutputAccess::Seeking), output);
    std::unique_ptr<matlab::mat::types::Sink> sink =
        matlab::mat::types::Sinks::adoptStreamingFile(file.takeDescriptor(), output);
    sink->order(matlab::mat::util::ByteOrder::LittleEndian);
    try {
      matlab::mat::format::Mat5Writer writer(*sink);
      writer.enableConcurrentCompression(&WRITER_POOL(), bufferPool_.get());
      writer.writeMat(&matFile_);
    } catch (...) {
      try {
        sink->close();
      } catch (...) {
        // the write's failure is the one to report
      }
      throw;
    }
    // Unlike a quiet close, a failing flush, sync or close fails the export.
    sink->close();
    matFile_.close();
    bufferPool_->close();
    file.commit();
  } catch (...) {
    releaseStorage();
    throw;
  }
  return output;
}

}  // namespace vaxo::core::io::mat
