#pragma once
// The sink of a calibration's step texts and progress reports. The default
// writes each text as one line on standard output (through the report sink,
// so a command or a test can route it) and drops progress values; a
// subclass replaces either. Called only from the thread that runs the
// procedure.

#include <string_view>

namespace vaxo::gui::services::motordriver {

class ProgressLogger {
 public:
  virtual ~ProgressLogger() = default;
  virtual void updateProgress(std::string_view text);
  // The elapsed share of a run's estimated duration, 0.0 to 1.0.
  virtual void updateProgress(double value);

  // One shared, stateless instance with both defaults.
  static ProgressLogger& getDefault();
};

}  // namespace vaxo::gui::services::motordriver
