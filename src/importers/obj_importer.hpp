#pragma once
// One Wavefront OBJ file read into a Model3D: the faces are cut into meshes
// at every group change (g), material change (usemtl) and at the end of the
// file; each mesh gets its own compact point and texture-coordinate lists,
// one mesh node and the Phong material in effect for its faces (from the
// MTL libraries the file names, or the white default material). When every
// corner of a mesh has a usable normal, its smoothing groups come from the
// normals; otherwise they are the file's `s` numbers. Normals never reach
// the mesh.
//
// Counts and indices are checked in 64 bits before anything is read
// through them: a bad index fails the file when its mesh is closed, and a
// model of INT32_MAX / 6 triangles or more is refused. Failures raise an
// error with a message (I/O, number format, index out of range, and the
// MTL reader's content errors); no partial model is returned. The reader
// prints nothing; the MTL reader reports unreadable libraries and images
// through the report sink.
//
// The files read are the OBJ file and every library and image that its
// names lead to and that is there, as those names give their paths (".."
// steps kept); a writer of the model checks its output against them.

#include <filesystem>
#include <vector>

#include "importers/scene_model.hpp"

namespace vaxo::importers {

class ObjImporter {
 public:
  ObjImporter() = delete;
  static Model3D load(const std::filesystem::path& path);
  // The same, appending the files read to `filesRead` once the model is
  // complete: `path` first, then each library followed by its images, in
  // the order read.
  static Model3D load(const std::filesystem::path& path, std::vector<std::filesystem::path>& filesRead);
  // The files that loading `path` would read, without building the model:
  // `path`, then each library followed by every image it names, whether or
  // not a file stands there yet (a superset of what load() reports). Raises only when `path` itself can't be read.
  static std::vector<std::filesystem::path> listFiles(const std::filesystem::path& path);
};

}  // namespace vaxo::importers
