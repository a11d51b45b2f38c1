#pragma once
// The unfinished files of this run that an end request removes: while a
// registration lives, every signal that would end the process without a
// fault (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
// SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF) first deletes its file (or
// its folder's numbered files "<prefix>k<suffix>", then the folder), then
// ends the process by that signal, as a shell expects of an interrupted
// command. Fault signals keep their default.
//
// The handler is installed only over a signal's default action: a signal
// the program was started with ignored (a script's background job, nohup)
// stays ignored and the run goes on, and a program with handlers of its own
// (the simulator's exit hook) keeps them. When the last registration ends,
// a signal gets its default action back only where this clean-up's handler
// is still the one installed. Paths are copied into fixed
// storage when registered, so the handler only calls unlink and rmdir. At
// most kSlots registrations live at once; more go without this clean-up (a
// later run removes what they leave). Register and release on any thread.
//
//   InterruptCleanup cleanup = InterruptCleanup::file(temporary);
//   ... write, rename into place ...; cleanup.release();

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vaxo::util {

class InterruptCleanup {
 public:
  // Holds those signals back for a scope, so that an end request between
  // the making of an entry and its registration acts only once it is
  // registered: blocked in this thread, and waited for by the handler in
  // any other thread that takes one (the MAT export's writer threads). Keep
  // it short: an ending process waits for it.
  class Deferral {
   public:
    Deferral() noexcept;
    ~Deferral();
    Deferral(const Deferral&) = delete;
    Deferral& operator=(const Deferral&) = delete;

   private:
    sigset_t previous_;
  };

  static constexpr int kSlots = 16;

  // A registration of nothing.
  InterruptCleanup() noexcept = default;
  // The file at path goes on an end request.
  static InterruptCleanup file(const std::filesystem::path& path) noexcept;
  // The files "<prefix>k<suffix>" of folder, for every k below files at the
  // time of the request, go first, then the folder. prefix and suffix are
  // at most 15 bytes each.
  static InterruptCleanup folder(const std::filesystem::path& path, const std::atomic<std::int32_t>& files,
                                 std::string_view prefix, std::string_view suffix) noexcept;

  InterruptCleanup(InterruptCleanup&& other) noexcept;
  InterruptCleanup& operator=(InterruptCleanup&& other) noexcept;
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;
  ~InterruptCleanup() { release(); }

  // Ends the registration; what it named stays. A second call does nothing.
  void release() noexcept;
  bool registered() const noexcept { return slot_ >= 0; }

 private:
  explicit InterruptCleanup(int slot) noexcept : slot_(slot) {}

  int slot_ = -1;  // index into the handler's table, -1 for none
};

}  // namespace vaxo::util
