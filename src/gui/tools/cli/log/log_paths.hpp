#pragma once
// What the log commands share about their files: the output name that an
// input gives, and the refusal of an output that is the input itself.

#include <filesystem>
#include <string>

namespace vaxo::gui::tools::cli::log {

// The file name up to its last "." (the whole name without one).
std::string baseNameOf(const std::filesystem::path& file);

// ReturnCodeError (exit code 1) "Output file is the input file: <output>"
// when both name one file, by path or by inode.
void checkNotInput(const std::filesystem::path& input, const std::filesystem::path& output);

}  // namespace vaxo::gui::tools::cli::log
