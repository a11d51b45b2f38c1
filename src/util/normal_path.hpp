#pragma once
// The spelling of a path that names one file, and whether two paths name
// the same file: what a command compares its inputs and outputs by, apart
// from how any of them is written.
//
//   if (isSameFile(input, output)) ...;
//   names.insert(normalPath(input).native());

#include <filesystem>

namespace vaxo::util {

// Whether the two paths name one file: the same path once made absolute and
// free of "." and ".." and symbolic links, or two names of one inode.
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// One spelling per path, whether or not it exists yet: absolute, and free of
// "." and ".." and of the symbolic links among its existing parts.
std::filesystem::path normalPath(const std::filesystem::path& path);

}  // namespace vaxo::util
