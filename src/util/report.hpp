#pragma once
// The one way out for what library code has to tell: warnings, repeated
// errors, dropped datagrams. A report is whole lines, line feeds included,
// bound for one console stream. It passes through linesShown() here, on its
// way to the console or a sink, so a name it carries (a file's, a link's,
// one from the network) shows its control characters instead of acting on
// the terminal; only its line feeds stay, as the ends of its lines. While no
// sink is installed the report goes to the console; a command installs one
// to route, count or silence reports, a test to capture them without taking
// over the process's streams.
//
// Reports come from any thread (receive threads, scheduler threads), so a
// sink is called concurrently and must be thread-safe itself. The installer
// owns the sink, which must outlive its installation and every report already
// on its way through it: one that threads may still reach when it is
// uninstalled should live as long as the program.

#include <string_view>

namespace vaxo::util::report {

enum class Stream { Out, Err };

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(Stream stream, std::string_view text) = 0;
};

void out(std::string_view text);
void err(std::string_view text);

// The sink that takes the reports from now on, nullptr for the console;
// returns the one it replaces.
Sink* install(Sink* sink) noexcept;

class ScopedSink {
 public:
  explicit ScopedSink(Sink& sink) noexcept : previous_(install(&sink)) {}
  ~ScopedSink() { install(previous_); }
  ScopedSink(const ScopedSink&) = delete;
  ScopedSink& operator=(const ScopedSink&) = delete;

 private:
  Sink* previous_;
};

}  // namespace vaxo::util::report
