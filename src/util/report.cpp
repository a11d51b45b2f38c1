#include "util/report.hpp"

#include <atomic>

#include "util/console.hpp"
#include "util/shown.hpp"

namespace vaxo::util::report {
namespace {

std::atomic<Sink*> installed{nullptr};

void deliver(Stream stream, std::string_view text) {
  if (Sink* sink = installed.load(std::memory_order_acquire); sink != nullptr) {
    sink->write(stream, text);
  } else if (stream == Stream::Out) {
    console::writeOut(text);
  } else {
    console::writeErr(text);
  }
}

void write(Stream stream, std::string_view text) {
  // The common report holds nothing to show, and goes out without allocating.
  if (!linesNeedShowing(text)) {
    deliver(stream, text);
  } else {
    deliver(stream, linesShown(text));
  }
}

}  // namespace

void out(std::string_view text) { write(Stream::Out, text); }
void err(std::string_view text) { write(Stream::Err, text); }

Sink* install(Sink* sink) noexcept { return installed.exchange(sink, std::memory_order_acq_rel); }

}  // namespace vaxo::util::report
