#pragma once
// Smoothing groups from normals: two triangles that share a side (exactly
// two triangles on it) are joined when their normals agree along it, within
// about 1.985 degrees (normalized dot product at least 0.9994f, computed in
// single precision one operation at a time); every set of two or more
// triangles joined directly or through others gets one bit of a 32-bit
// mask, a triangle joined to nothing gets 0. Sets are found in descending
// order of their highest triangle index and take bits 0, 1, ... 31, then 0
// again. A normal with a component of 1.0e20f counts as absent and agrees
// with nothing; so does a zero-length one.
//
// Inputs: 6 ints per triangle (point index, texture index per corner; only
// the point indices are read), 3 normal indices per triangle in the same
// corner order, 3 floats per normal. The result has one entry per row of
// faceNormals; a triangle without its row, or a normal index outside
// `normals`, fails with IndexOutOfBoundsError. Stateless; any thread.

#include <cstdint>
#include <span>
#include <vector>

namespace vaxo::importers {

std::vector<std::int32_t> calcSmoothGroups(std::span<const std::int32_t> faces,
                                           std::span<const std::int32_t> faceNormals, std::span<const float> normals);

}  // namespace vaxo::importers
