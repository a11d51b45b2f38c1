#pragma once
// The compiled model of an imported model (doc/fxobj_format.md) written out
// as it is made: byte for byte the wire form of the FxModel3D that
// FxProtos::convertModelToProto gives, without that message or its bytes
// ever held whole. Each material and each mesh view is converted alone, as
// FxProtos converts it, and encoded by the generated writer; the pixels of
// an image, the last field of its message, go out straight from the
// model's own storage after the fields before them, so that a texture's
// pixels are held once, by the model. What is held beside the model is one
// mesh view's message and its bytes at a time.
//
// `out` is handed the bytes in order, in pieces that are valid only during
// the call; what it throws ends the writing. Failures are FxProtos's (the
// unsupported material or mesh, the model too large for a message), each
// before the bytes of its material or mesh view. Stateless; any thread.
//
//   FxModelWriter::write(model, [&](std::string_view bytes) { file.append(bytes); });

#include <functional>
#include <string_view>

#include "importers/scene_model.hpp"

namespace vaxo::gui::scene3d {

class FxModelWriter {
 public:
  FxModelWriter() = delete;

  static void write(const importers::Model3D& model, const std::function<void(std::string_view)>& out);
};

}  // namespace vaxo::gui::scene3d
