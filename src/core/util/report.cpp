/*
 * Sends text to the one sink installed for the process, or to the console when there is none.
 */
#include "core/util/report.hpp"

#include <atomic>

#include "core/util/console.hpp"

namespace vaxo::core::util::report {
namespace {

std::atomic<Sink*> installed{nullptr};

void write(Stream stream, std::string_view text) {
  if (Sink* sink = installed.load(std::memory_order_acquire); sink != nullptr) {
    sink->write(stream, text);
  } else if (stream == Stream::Out) {
    console::writeOut(text);
  } else {
    console::writeErr(text);
  }
}

}  // namespace

void out(std::string_view text) { write(Stream::Out, text); }
void err(std::string_view text) { write(Stream::Err, text); }

// Returns the sink it replaces, so a caller can put that one back; passing null restores the
// console.
Sink* install(Sink* sink) noexcept { return installed.exchange(sink, std::memory_order_acq_rel); }

}  // namespace vaxo::core::util::report
