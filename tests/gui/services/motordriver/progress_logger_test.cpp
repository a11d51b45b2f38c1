// The default progress logger: one line per step text, nothing for values.
#include "gui/services/motordriver/progress_logger.hpp"

#include <gtest/gtest.h>

#include "captured_reports.hpp"

namespace vaxo::gui::services::motordriver {
namespace {

TEST(ProgressLoggerTest, TextsAreLinesAsTheyAreAndValuesAreDropped) {
  vaxo::testing::CapturedReports reports;
  ProgressLogger& logger = ProgressLogger::getDefault();
  EXPECT_EQ(&logger, &ProgressLogger::getDefault());
  logger.updateProgress("Ramping up commands 5s... ");
  logger.updateProgress(0.5);
  logger.updateProgress("Done.");
  EXPECT_EQ(reports.out(), "Ramping up commands 5s... \nDone.\n");
  EXPECT_EQ(reports.err(), "");
}

}  // namespace
}  // namespace vaxo::gui::services::motordriver
