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

#include <filesystem>

#include "importers/scene_model.hpp"

namespace vaxo::importers {

class ObjImporter {
 public:
  ObjImporter() = delete;
  static Model3D load(const std::filesystem::path& path);
};

}  // namespace vaxo::importers
