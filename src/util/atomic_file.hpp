#pragma once
// Writing a file so that it appears whole or not at all: the content goes
// through a ReplacingFile (a temporary beside the link-followed target,
// flushed to storage and renamed into place, or straight into a device,
// FIFO or descriptor there); the target's folder must exist unless the
// caller has it made (OutputFolder::Make, as ReplacingFile makes it). A failure
// removes the temporary file and leaves any earlier file under the final
// name untouched.

#include <filesystem>
#include <functional>
#include <string_view>

#include "util/output_place.hpp"
#include "util/replacing_file.hpp"

namespace vaxo::util {

// Raises IoError with the path and the system's reason on failure (the
// texts of ReplacingFile, or "Could not write <path> (<reason>)").
void writeFileAtomically(const std::filesystem::path& target, std::string_view content);
// The same into an output already located (locateOutput), named target.
void writeFileAtomically(OutputPlace place, const std::filesystem::path& target, std::string_view content,
                         OutputFolder folder = OutputFolder::Existing);
// The same with the content made as it is written: `produce` hands it over
// in order, piece by piece, through the function it is given (small pieces
// gathered into one write, large ones written from where they lie); what
// `produce` throws fails the write as a failed write does.
void writeFileAtomically(OutputPlace place, const std::filesystem::path& target,
                         const std::function<void(const std::function<void(std::string_view)>&)>& produce,
                         OutputFolder folder = OutputFolder::Existing);

}  // namespace vaxo::util
