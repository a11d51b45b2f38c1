#pragma once
// The process's two console streams. Every line the program prints passes
// through here, written whole and flushed, so lines of several threads never
// interleave within a line. A failed write does not interrupt the command
// that printed: the first failure of standard output is remembered, and
// finishStandardOutput() reports it once, when the program ends.

#include <string_view>

namespace vaxo::util::console {

void writeOut(std::string_view text);
void writeErr(std::string_view text);

// From now on every text bound for standard output goes to standard error:
// for a run whose standard output is the file it writes, which then holds
// that file's bytes alone, whatever a command, a report or a debug line says.
void reserveStandardOutputForData() noexcept;

// Whether standard output is a terminal, where a line may be redrawn in
// place; a file or a pipe keeps every byte written, so it gets no drawing.
bool outputIsTerminal();

// The last step of a program before it exits with exitCode: flushes and
// closes standard output. When a write to it failed earlier (a full disk)
// or the flush or close fails now, one line "Failed to write to standard
// output (<reason>)" goes to standard error and a successful code becomes 1;
// a failure code is kept. Output written afterwards is dropped. Called once,
// by the program's entry, after its command has returned.
int finishStandardOutput(int exitCode);

}  // namespace vaxo::util::console
