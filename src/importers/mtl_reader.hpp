#pragma once
// One MTL material library read into named Phong materials. The reader reads
// the whole file while it is constructed and then only offers its materials
// by name (exact, case-sensitive).
//
// Six properties are applied: Kd, Ks, Ns, map_Kd, map_Ks and bump; fourteen
// more keywords are accepted and ignored, and unknown lines are skipped.
// Within one material the first line of each keyword wins; a repeated
// newmtl name changes nothing. The library's name and its image names are
// appended to the OBJ file's folder as written (resource_url.hpp): image
// names resolve against that folder, not the library's.
// An image file that several map lines name, of one library or of all of
// the model's, is read once (model_images.hpp).
//
// A library that cannot be opened (missing, not a regular file) is reported
// through the report sink and leaves the library empty; bad content (a
// colour out of range, a word where a number belongs, a property before any
// newmtl) raises an error. The reader keeps the paths of the files it went
// to read and found there, so that no output is written over one of them.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "importers/model_images.hpp"
#include "importers/scene_model.hpp"

namespace vaxo::importers {

class MtlReader {
 public:
  // `name` as the mtllib line gives it; `objUrl` the OBJ file's URL text.
  // The images are loaded through `images`, those of the whole model, which
  // must outlive the construction; without them, through the reader's own.
  MtlReader(std::string_view name, std::string_view objUrl, ModelImages& images);
  MtlReader(std::string_view name, std::string_view objUrl);
  // Appends to `into` the files that reading the library would read: the
  // library and every image a map line names (the later lines of a keyword
  // too), each whether or not a file is there, without decoding or
  // reporting anything.
  static void listFiles(std::string_view name, std::string_view objUrl, std::vector<std::filesystem::path>& into);
  MtlReader(const MtlReader&) = delete;
  MtlReader& operator=(const MtlReader&) = delete;

  using Materials = std::unordered_map<std::string, std::shared_ptr<PhongMaterial>>;
  const Materials& materials() const noexcept { return materialsByName_; }
  // The library and then its images, in the order read, each as the path
  // its name gave, when a file was there to open.
  const std::vector<std::filesystem::path>& filesRead() const noexcept { return filesRead_; }

 private:
  void parse(std::string_view line);
  void parseNewMaterial(std::string_view name);
  PhongMaterial& active(std::string_view keyword);
  std::shared_ptr<const Image> image(std::string_view value);
  // Enters the path in filesRead_ when a file is there.
  void noteFile(const std::filesystem::path& path);

  // The OBJ file's URL text up to its last '/'.
  std::string folderUrl_;
  Materials materialsByName_;
  std::vector<std::filesystem::path> filesRead_;
  // The material that property lines set; none before the first newmtl.
  PhongMaterial* activeMaterial_ = nullptr;
  // Bit i: keyword i of the table seen since the active material started.
  std::uint32_t keywordsSeen_ = 0;
  ModelImages ownImages_;
  ModelImages* images_;
};

// The colour of a Kd or Ks value: three floats separated by spaces, each
// from 0.0 to 1.0 (NaN passes), opacity 1.0; further pieces are ignored.
Color readColor(std::string_view value);

}  // namespace vaxo::importers
