#pragma once
// The texture images of one model, each file read once. Every map of the
// model that names a file, by whatever name (another spelling, a hard or a
// symbolic link, from another library of the model), gets what the one
// reading of that file gave: the very same pixels, held once, or its
// refusal, told once by a warning line naming the file as the first map
// named it. A file is known by what was examined of it (FileIdentity:
// device, inode, size and times), as the run's inputs are
// (util/run_inputs.hpp), so that a file made after another was read and
// deleted, under the inode number the system gave back, is read as the file
// it is, and so is a file rewritten in place since it was read; a name that
// leads to no file that can be examined, by its normal path.
//
// The model's ImageBudget counts the pixels of every map that carries
// them, a file shared by n maps n times, as the compiled model carries
// them: a map that the budget can no longer take is empty, told once for
// each file. Loading never fails (image_loader.hpp gives the reasons).
// Nothing stays open between loads. One thread; the images handed out are
// immutable and outlive this object.
//
//   ModelImages images;
//   material.diffuseMap = images.load("file:/meshes/wood.png");

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "importers/image_loader.hpp"
#include "importers/scene_model.hpp"
#include "util/file_identity.hpp"

namespace vaxo::importers {

class ModelImages {
 public:
  explicit ModelImages(ImageBudget budget = ImageBudget()) noexcept : budget_(budget) {}
  ModelImages(const ModelImages&) = delete;
  ModelImages& operator=(const ModelImages&) = delete;

  // The image that a URL text names (resource_url.hpp), for one more map.
  std::shared_ptr<const Image> load(std::string_view url);
  const ImageBudget& budget() const noexcept { return budget_; }

 private:
  using Identity = vaxo::util::FileIdentity;
  // What the reading of one file gave.
  struct File {
    std::shared_ptr<const Image> image;
    // Whether a map past the model's budget was told of.
    bool toldPastBudget = false;
  };
  // The file's image for one more map, charged to the budget.
  std::shared_ptr<const Image> share(File& file, std::string_view url);

  ImageBudget budget_;
  std::map<Identity, File> files_;
  // The refusals of names under which no file could be examined.
  std::map<std::string, File> unexamined_;
};

// The image that a URL text names, as a model's only map.
std::shared_ptr<const Image> loadImage(std::string_view url);

}  // namespace vaxo::importers
