#pragma once
// The column sets of the five views, each a writer over the base:
//   Simple  "time" and 17 actuator quantities
//   Full    Simple, then timestamps, sequence numbers, further actuator
//           values, the motor driver, the encoded states, "state1" to
//           "state9" of the user state (one column) and the LED (92 in all)
//   Debug   Full, then the commanded LED, the drivetrain state and debug1
//           to debug9 (106)
//   IO      "time", four timestamps and the 48 pins "a1" to "f8" (53)
//   Mobile  "time" and 34 values of mobile devices (35)
// Unknown states and the channels of a disabled LED are NaN; times are
// microseconds written as seconds.

#include <cstdint>
#include <string>
#include <vector>

#include "core/io/mat/abstract_group_feedback_mat_writer.hpp"

namespace vaxo::core::io::mat {

// A per-module variable: its name and how its value is read.
struct FeedbackColumn {
  const char* name;
  double (*value)(const messages::simple::SimpleFeedback& feedback);
};

class GroupFeedbackMatWriter : public AbstractGroupFeedbackMatWriter {
 public:
  GroupFeedbackMatWriter(std::string name, std::int32_t numRows, std::int32_t numCols, bool full);

 protected:
  void addValues(const SimpleFeedback& feedback) override;
  void addValues(const ipc::events::LocalStateEvent& localState) override;
  // Columns of a subclass, after this writer's own.
  void addColumns(const FeedbackColumn* columns, std::size_t count);

 private:
  bool full_;
  std::vector<const FeedbackColumn*> columns_;
  std::vector<DoubleOutputStream*> writers_;      // one per column, in order
  std::vector<DoubleOutputStream*> stateWriters_;  // "state1" to "state9", Full only
};

class DebugGroupFeedbackMatWriter final : public GroupFeedbackMatWriter {
 public:
  DebugGroupFeedbackMatWriter(std::string name, std::int32_t numRows, std::int32_t numCols);
};

// The per-module columns of one set, without "time".
class ColumnSetMatWriter : public AbstractGroupFeedbackMatWriter {
 protected:
  ColumnSetMatWriter(std::string name, std::int32_t numRows, std::int32_t numCols, const FeedbackColumn* columns,
                     std::size_t count);
  void addValues(const SimpleFeedback& feedback) override;
  using AbstractGroupFeedbackMatWriter::addValues;

 private:
  const FeedbackColumn* columns_;
  std::vector<DoubleOutputStream*> writers_;
};

class IoGroupFeedbackMatWriter final : public ColumnSetMatWriter {
 public:
  IoGroupFeedbackMatWriter(std::string name, std::int32_t numRows, std::int32_t numCols);
};

class MobileFeedbackMatWriter final : public ColumnSetMatWriter {
 public:
  MobileFeedbackMatWriter(std::string name, std::int32_t numRows, std::int32_t numCols);
};

}  // namespace vaxo::core::io::mat
