#pragma once
// What the log commands share about their files: the output name that an
// input gives, the refusal of an output that is the input itself or another
// input of the run, of two inputs that give one output, of an input that is
// a device or that names no place for an output, and of a file-name part
// that is a path.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/run_inputs.hpp"

namespace vaxo::gui::tools::cli::log {

// The file name up to its last "." (the whole name without one).
std::string baseNameOf(const std::filesystem::path& file);

// ReturnCodeError (exit code 1) "Output file is the input file: <output>"
// when both name one file, by path or by inode.
void checkNotInput(const std::filesystem::path& input, const std::filesystem::path& output);

// The input made absolute. ReturnCodeError (exit code 1) "File not found:
// ''" for an empty path, which names no file.
std::filesystem::path absoluteInput(const std::filesystem::path& input);

// ReturnCodeError with the usage exit code 2, before anything is written:
// "Inputs <a> and <b> give the same output <output>" when two inputs (the
// same one given twice included) map to outputs that lead to one file, made
// or not yet made (vaxo::util::outputTarget), "Output file is the
// input file: <output>" when an output is any input of the run, by path or
// by inode (runInputs, to which every input was added).
void checkDistinctOutputs(const std::vector<std::filesystem::path>& inputs,
                          const std::function<std::filesystem::path(const std::filesystem::path&)>& outputOf,
                          const vaxo::util::RunInputs& runInputs);

// ReturnCodeError with the usage exit code 2 "give -o for an input that is
// not a file: <input>" for an existing input that no output name may be
// made from: a FIFO, a device, /dev/stdin, /proc/self/fd/N.
void checkNamesAPlace(const std::filesystem::path& input);

// The kind of entry the input is. ReturnCodeError (exit code 1) "File not
// found: <input>" when nothing is there, "<input> is a device, not a file"
// for a device, which would be read without end.
vaxo::util::EntryKind checkReadable(const std::filesystem::path& input);

// ReturnCodeError with the usage exit code 2 "<option> can't contain '/': <text>"
// for text that becomes part of a file name.
void checkFileNamePart(std::string_view option, const std::string& text);

// ReturnCodeError with the usage exit code 2 "<option> can't be empty: ''"
// for a folder given as an empty name, which would mean the working folder.
void checkNotEmpty(std::string_view option, const std::optional<std::filesystem::path>& folder);

// Runs the work of one log, every failure of it said with the log's name
// (as the tool shows names). A memory failure (std::bad_alloc, which the
// readers, the writers and the MAT export's storage raise when memory or
// address space runs out, or a worker thread refused for its stack) fails
// with IoError "Not enough memory to <verb> <log>", the verb the command's
// own ("convert", "reorder", "slice", "read"). A ReturnCodeError passes as
// it is, as does an error whose text names the log already and an IoError
// that names the file it is about by its path (an output, its folder); any
// other error, a reader's or a library's words that name no file or an
// error without text, becomes IoError "<log>: <what failed>", its words kept.
void withFailuresNamed(std::string_view verb, const std::filesystem::path& log, const std::function<void()>& work);

}  // namespace vaxo::gui::tools::cli::log
