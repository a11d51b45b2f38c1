#pragma once
// The library's reports while the object lives, in place of the console:
// what went to each stream, in order. Reports arrive on any thread, so the
// text is guarded; declare it before the objects whose threads report, so
// that it outlives them.

#include <mutex>
#include <string>
#include <string_view>

#include "util/report.hpp"

namespace vaxo::testing {

class CapturedReports final : public vaxo::util::report::Sink {
 public:
  void write(vaxo::util::report::Stream stream, std::string_view text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    (stream == vaxo::util::report::Stream::Out ? out_ : err_).append(text);
  }
  std::string out() {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_;
  }
  std::string err() {
    std::lock_guard<std::mutex> lock(mutex_);
    return err_;
  }

 private:
  std::mutex mutex_;
  std::string out_;
  std::string err_;
  // Last, so that it is installed once the rest exists and uninstalled before it goes.
  const vaxo::util::report::ScopedSink installed_{*this};
};

}  // namespace vaxo::testing
