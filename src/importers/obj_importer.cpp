/*
 * Reads OBJ text into a Model3D of triangle meshes with materials. parseLine appends each line's
 * data to model-wide lists, and a g line, a usemtl line or the end of the text makes addMesh close
 * the triangles gathered since the last mesh. addMesh copies just the points and texture
 * coordinates those triangles use and renumbers the faces to match. Libraries are read as their
 * mtllib lines come, so a usemtl line finds only materials of libraries named before it.
 * loadComplete must follow the last addMesh, since it makes the views from the finished meshes.
 */
#include "importers/obj_importer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "importers/mtl_reader.hpp"
#include "importers/number_text.hpp"
#include "importers/resource_url.hpp"
#include "importers/smoothing_groups.hpp"
#include "importers/text_file.hpp"
#include "util/errors.hpp"

namespace vaxo::importers {

namespace {

using vaxo::util::IndexOutOfBoundsError;

// A triangle takes six entries of modelFaces_, so this bound keeps the length of that list within
// int32: 2147483647 / 6 gives 357913941, and parseFace stops one triangle short of it.
constexpr std::int64_t kMaxTriangles = std::numeric_limits<std::int32_t>::max() / 6;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

// Splits at runs of spaces into `out` (cleared first).
void splitSpaces(std::string_view text, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at == text.size()) break;
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ') ++end;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
}

// The next run of non-spaces of `rest`, which moves past it; empty at the end.
std::string_view nextToken(std::string_view& rest) {
  std::size_t at = 0;
  while (at < rest.size() && rest[at] == ' ') ++at;
  std::size_t end = at;
  while (end < rest.size() && rest[end] != ' ') ++end;
  const std::string_view token = rest.substr(at, end - at);
  rest.remove_prefix(end);
  return token;
}

// A table from a model-wide index to the mesh's own, reused from mesh to
// mesh: only the entries a mesh touched are reset when it is closed.
class IndexTable {
 public:
  // The mesh index of `key`, or -1 when it is not entered yet.
  std::int32_t find(std::int64_t key) const {
    // Keys outside the dense range, above all the negative ones that stand for a missing index,
    // live in the hash map.
    if (key >= 0 && static_cast<std::size_t>(key) < dense_.size()) return dense_[static_cast<std::size_t>(key)];
    const auto it = sparse_.find(key);
    return it == sparse_.end() ? -1 : it->second;
  }
  // Meant for a key that find has just missed: entering one twice would overwrite the dense value
  // but keep the old sparse one.
  void enter(std::int64_t key, std::int32_t value) {
    if (key >= 0 && static_cast<std::size_t>(key) < dense_.size()) {
      dense_[static_cast<std::size_t>(key)] = value;
      touched_.push_back(static_cast<std::size_t>(key));
    } else {
      sparse_.emplace(key, value);
    }
  }
  // Room for keys below `count` without hashing.
  void cover(std::size_t count) {
    // Has to run before a mesh enters its first key. A key put in sparse_ and later covered by
    // dense_ would no longer be found, because find looks in one place only.
    if (dense_.size() < count) dense_.resize(count, -1);
  }
  void reset() {
    for (const std::size_t key : touched_) dense_[key] = -1;
    touched_.clear();
    sparse_.clear();
  }

 private:
  std::vector<std::int32_t> dense_;
  std::vector<std::size_t> touched_;
  std::unordered_map<std::int64_t, std::int32_t> sparse_;
};

class ObjModel : public Model3D {
 public:
  explicit ObjModel(std::string url) : sourceUrl_(std::move(url)) {
    defaultMaterial_ = std::make_shared<PhongMaterial>();
    currentMaterialName_ = "default";
    currentMaterial_ = defaultMaterial_;
  }

  // Room for the lists, from a count of the lines that start with v, vt,
  // vn and f: one pass over the text saves the copies of repeated growth.
  void reserveFor(std::string_view text);
  void parseLine(std::string_view line);
  void addMesh(const std::string& name);
  void loadComplete();
  const std::string& currentGroup() const noexcept { return currentGroup_; }
  void appendFilesRead(std::vector<std::filesystem::path>& files) const {
    for (const auto& library : materialLibraries_) {
      files.insert(files.end(), library->filesRead().begin(), library->filesRead().end());
    }
  }

 private:
  void parseVertex(std::string_view rest, std::vector<float>& into, const char* what);
  void parseVertexTexture(std::string_view rest);
  void parseFace(std::string_view rest);
  void parseGroupName(std::string_view rest);
  void parseSmoothGroup(std::string_view rest);
  void parseUseMaterial(std::string_view rest);
  void parseMaterialLib(std::string_view rest);

  std::string sourceUrl_;
  // Shared by every library of the file: each image file is read once for
  // the model, and the limit is the model's.
  ModelImages images_;
  // Each reader keeps a pointer to images_, which is declared earlier and so destroyed later. The
  // order is that of the mtllib lines, and parseUseMaterial searches in it.
  std::vector<std::unique_ptr<MtlReader>> materialLibraries_;
  std::vector<float> modelPoints_;
  std::vector<float> modelTexCoords_;
  std::vector<float> modelNormals_;
  // Model-wide 0-based indices until the mesh holding them is closed; then
  // that mesh's own indices.
  std::vector<std::int32_t> modelFaces_;
  // One entry per corner, three per triangle, negative where the corner has no normal.
  // modelFaceSmoothing_ below has one entry per triangle.
  std::vector<std::int32_t> modelFaceNormals_;
  std::vector<std::int32_t> modelFaceSmoothing_;
  std::shared_ptr<PhongMaterial> defaultMaterial_;
  std::string currentMaterialName_;
  std::shared_ptr<PhongMaterial> currentMaterial_;
  std::string currentGroup_ = "default";
  std::int32_t currentSmoothing_ = 0;
  std::vector<std::string> meshNames_;
  std::unordered_map<std::string, std::shared_ptr<TriangleMesh>> meshes_;
  std::unordered_map<std::string, std::string> meshMaterialNames_;
  // For each requested name, the suffix number to try first the next time
  // it is taken: every "name (k)" below it is held already, and names are
  // never released, so a group with many material changes costs one lookup
  // per mesh instead of one per earlier mesh of that name.
  std::unordered_map<std::string, std::int64_t> nextSuffix_;
  // Where the open mesh begins in the three face lists, which grow by 6, 3 and 1 entries per
  // triangle. The three starts must move together, or a mesh would pair its faces with another's
  // normals or smoothing groups.
  std::size_t meshFacesStart_ = 0;
  std::size_t meshFaceNormalsStart_ = 0;
  std::size_t meshSmoothingStart_ = 0;
  // Scratch, reused from line to line and mesh to mesh.
  std::vector<std::array<std::int64_t, 3>> corners_;
  IndexTable pointIndex_;
  IndexTable texIndex_;
  IndexTable normalIndex_;
};

void ObjModel::reserveFor(std::string_view text) {
  std::size_t points = 0;
  std::size_t tex = 0;
  std::size_t normals = 0;
  std::size_t faces = 0;
  // The bound leaves room to read line[1] without a further test; a last line too short for it is
  // not counted.
  for (std::size_t at = 0; at + 2 < text.size();) {
    const char* line = text.data() + at;
    if (line[0] == 'v') {
      points += line[1] == ' ';
      tex += line[1] == 't';
      normals += line[1] == 'n';
    } else if (line[0] == 'f') {
      ++faces;
    }
    const void* newline = std::memchr(line, '\n', text.size() - at);
    if (newline == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(newline) - text.data()) + 1;
  }
  modelPoints_.reserve(3 * points);
  modelTexCoords_.reserve(2 * tex);
  modelNormals_.reserve(3 * normals);
  // Counts one triangle per f line. A face with more corners makes more, and the lists then grow
  // as usual, so the counts affect speed and not the result.
  modelFaces_.reserve(6 * faces);
  modelFaceNormals_.reserve(3 * faces);
  modelFaceSmoothing_.reserve(faces);
}

void ObjModel::parseLine(std::string_view line) {
  // Every keyword but g ends in a space; a line starts with at most one.
  auto after = [&](std::string_view prefix, std::string_view& rest) {
    if (line.substr(0, prefix.size()) != prefix) return false;
    rest = trimmed(line.substr(prefix.size()));
    return true;
  };
  std::string_view rest;
  if (after("v ", rest)) {
    parseVertex(rest, modelPoints_, "v");
  } else if (after("f ", rest)) {
    parseFace(rest);
  } else if (after("vt ", rest)) {
    parseVertexTexture(rest);
  } else if (after("vn ", rest)) {
    parseVertex(rest, modelNormals_, "vn");
  } else if (after("mtllib ", rest)) {
    parseMaterialLib(rest);
  } else if (after("usemtl ", rest)) {
    parseUseMaterial(rest);
  } else if (after("g", rest)) {
    // A bare "g" has to match as well: it closes the mesh and puts what follows in the group
    // "default".
    parseGroupName(rest);
  } else if (after("s ", rest)) {
    parseSmoothGroup(rest);
  }
}

void ObjModel::parseVertex(std::string_view rest, std::vector<float>& into, const char* what) {
  std::string_view cursor = rest;
  std::array<std::string_view, 3> tokens;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    tokens[i] = nextToken(cursor);
    if (tokens[i].empty()) {
      throw IndexOutOfBoundsError(fmt::format("\"{} {}\" has {} of its 3 coordinates", what, rest, i));
    }
  }
  // All three numbers are parsed before anything is stored, so a bad one never leaves the list at
  // a length that is not a multiple of three, on which every index calculation relies. Further
  // tokens on the line are ignored.
  const float x = parseFloat(tokens[0]);
  const float y = parseFloat(tokens[1]);
  const float z = parseFloat(tokens[2]);
  into.insert(into.end(), {x, y, z});
}

void ObjModel::parseVertexTexture(std::string_view rest) {
  std::string_view cursor = rest;
  const std::string_view first = nextToken(cursor);
  const std::string_view second = nextToken(cursor);
  if (second.empty()) {
    throw IndexOutOfBoundsError(fmt::format("\"vt {}\" has {} of its 2 coordinates", rest, first.empty() ? 0 : 1));
  }
  // Takes "nan" in any mix of cases, where parseFloat knows only the exact word NaN.
  auto read = [](std::string_view token) {
    const std::string_view t = trimmed(token);
    if (t.size() == 3 && (t[0] == 'n' || t[0] == 'N') && (t[1] == 'a' || t[1] == 'A') &&
        (t[2] == 'n' || t[2] == 'N')) {
      return std::numeric_limits<float>::quiet_NaN();
    }
    return parseFloat(token);
  };
  const float u = read(first);
  const float v = read(second);
  modelTexCoords_.push_back(u);
  // The vertical texture axis is turned round, so 0.25 in the file is stored as 0.75; NaN is
  // stored as read.
  modelTexCoords_.push_back(std::isnan(v) ? v : 1.0f - v);
}

// Splits a face into a fan of triangles around its first corner: corners 1 2 3 4 give 1 2 3 and 1
// 3 4. Texture coordinates or normals are used only when every corner names one; a single corner
// without drops them for the whole face.
void ObjModel::parseFace(std::string_view rest) {
  corners_.clear();
  bool texPresent = true;
  bool normPresent = true;
  for (std::string_view cursor = rest;;) {
    const std::string_view field = nextToken(cursor);
    if (field.empty()) break;
    // Parts at each '/'; empty parts at the end are dropped.
    std::size_t end = field.size();
    while (end > 0 && field[end - 1] == '/') --end;
    // For "5//7" the values become 5, 0 and 7 with the middle part marked empty, so the face loses
    // its texture coordinates but can keep its normals.
    std::array<std::int64_t, 3> values{0, 0, 0};
    std::array<bool, 3> empty{false, false, false};
    std::size_t parts = 0;
    if (end > 0) {
      std::size_t at = 0;
      for (;;) {
        std::size_t slash = field.find('/', at);
        if (slash == std::string_view::npos || slash > end) slash = end;
        const std::string_view part = field.substr(at, slash - at);
        // Parts after the third are parsed too, so a word there is still an error, although their
        // values are dropped.
        const std::int32_t value = part.empty() ? 0 : parseInt(part);
        if (parts < 3) {
          values[parts] = value;
          empty[parts] = part.empty();
        }
        ++parts;
        if (slash >= end) break;
        at = slash + 1;
      }
    }
    // Happens for a field made of slashes alone, from which the trimming above leaves nothing.
    if (parts == 0) throw IndexOutOfBoundsError(fmt::format("Face corner \"{}\" has no index", field));
    if (parts < 2 || empty[1]) texPresent = false;
    if (parts < 3 || empty[2]) normPresent = false;
    corners_.push_back(values);
  }
  const std::size_t n = corners_.size();
  // A face of one or two corners adds no triangle, but its numbers have been parsed by now, so a
  // malformed one still fails.
  if (n < 3) return;

  // Taken anew for each face, because negative indices count back from the elements read up to
  // this line.
  const auto pointCount = static_cast<std::int64_t>(modelPoints_.size() / 3);
  const auto texCount = static_cast<std::int64_t>(modelTexCoords_.size() / 2);
  const auto normalCount = static_cast<std::int64_t>(modelNormals_.size() / 3);
  auto convert = [](std::int64_t i, std::int64_t count) -> std::int32_t {
    // With 10 points, 1 becomes 0 and 10 becomes 9, while -1 becomes 9 and -10 becomes 0. An index
    // of 0, or one reaching back before the first element such as -11, comes out negative.
    const std::int64_t index = i < 0 ? i + count : i - 1;
    // Negative values mean "missing" and fail later where they must; they
    // are kept within int32 so that no later step overflows.
    return static_cast<std::int32_t>(std::max<std::int64_t>(index, std::numeric_limits<std::int32_t>::min()));
  };
  const std::int32_t p1 = convert(corners_[0][0], pointCount);
  std::int32_t t1 = -1;
  if (texPresent) {
    t1 = convert(corners_[0][1], texCount);
    // Only the first corner decides for the whole face. A negative index in a later corner is
    // stored as it is, and addMesh replaces it with a zero coordinate.
    if (t1 < 0) texPresent = false;
  }
  std::int32_t n1 = -1;
  if (normPresent) {
    n1 = convert(corners_[0][2], normalCount);
    if (n1 < 0) normPresent = false;
  }
  const auto triangles = static_cast<std::int64_t>(n - 2);
  // Tested before anything is appended and for the whole fan at once, so the lists never pass the
  // bound.
  if (static_cast<std::int64_t>(modelFaceSmoothing_.size()) + triangles >= kMaxTriangles) {
    throw IndexOutOfBoundsError(fmt::format("More than {} triangles in one model", kMaxTriangles - 1));
  }
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const std::int32_t pk = convert(corners_[k][0], pointCount);
    const std::int32_t pl = convert(corners_[k + 1][0], pointCount);
    const std::int32_t tk = texPresent ? convert(corners_[k][1], texCount) : -1;
    const std::int32_t tl = texPresent ? convert(corners_[k + 1][1], texCount) : -1;
    const std::int32_t nk = normPresent ? convert(corners_[k][2], normalCount) : -1;
    const std::int32_t nl = normPresent ? convert(corners_[k + 1][2], normalCount) : -1;
    // Point and texture index alternate, corner by corner; addMesh steps through the list in these
    // pairs.
    modelFaces_.insert(modelFaces_.end(), {p1, t1, pk, tk, pl, tl});
    modelFaceNormals_.insert(modelFaceNormals_.end(), {n1, nk, nl});
    modelFaceSmoothing_.push_back(currentSmoothing_);
  }
}

void ObjModel::parseGroupName(std::string_view rest) {
  // The triangles so far belong to the old group, so their mesh is closed before the name changes.
  addMesh(currentGroup_);
  currentGroup_ = rest.empty() ? std::string("default") : std::string(rest);
}

void ObjModel::parseSmoothGroup(std::string_view rest) { currentSmoothing_ = rest == "off" ? 0 : parseInt(rest); }

void ObjModel::parseUseMaterial(std::string_view rest) {
  // Closed first, since addMesh gives the mesh whatever material is current. A name that no
  // library holds still ends the mesh but leaves the current material in force, and of two
  // libraries with the same name the earlier one wins.
  addMesh(currentGroup_);
  for (const auto& library : materialLibraries_) {
    const auto it = library->materials().find(std::string(rest));
    if (it != library->materials().end()) {
      currentMaterialName_ = std::string(rest);
      currentMaterial_ = it->second;
      return;
    }
  }
}

void ObjModel::parseMaterialLib(std::string_view rest) {
  std::vector<std::string_view> names;
  splitSpaces(rest, names);
  for (const std::string_view name : names) {
    // A library that cannot be read still takes its place in the list, with no materials, so
    // loading goes on.
    materialLibraries_.push_back(std::make_unique<MtlReader>(name, sourceUrl_, images_));
  }
}

void ObjModel::addMesh(const std::string& requestedName) {
  // No triangle has come since the last mesh, as when a usemtl line directly follows a g line, so
  // no empty mesh is made.
  if (meshFacesStart_ >= modelFaces_.size()) return;
  auto mesh = std::make_shared<TriangleMesh>();
  const std::size_t pointCount = modelPoints_.size() / 3;
  const std::size_t texCount = modelTexCoords_.size() / 2;
  const std::size_t normalCount = modelNormals_.size() / 3;
  // A mesh holds at most three corners per triangle: a small mesh of a
  // large model reserves for its own corners, not for half the model's.
  const std::size_t corners = (modelFaces_.size() - meshFacesStart_) / 2;
  mesh->points.reserve(std::min(modelPoints_.size() / 2, 3 * corners));
  mesh->texCoords.reserve(std::min(modelTexCoords_.size() / 2, 2 * corners));
  pointIndex_.cover(pointCount);
  texIndex_.cover(texCount);
  normalIndex_.cover(normalCount);
  std::vector<float> meshNormals;
  bool useNormals = true;

  // Clears the tables on every way out, exceptions included. A leftover entry would give the next
  // mesh an index into this one's points.
  struct Reset {
    ObjModel& model;
    ~Reset() {
      model.pointIndex_.reset();
      model.texIndex_.reset();
      model.normalIndex_.reset();
    }
  } reset{*this};

  for (std::size_t i = meshFacesStart_; i < modelFaces_.size(); i += 2) {
    // Two entries of modelFaces_ make one corner, so half the position is the corner's place in
    // modelFaceNormals_. The third triangle of the model has its pairs at 12, 14 and 16 and its
    // normals at 6, 7 and 8.
    const std::size_t c = i / 2;
    const std::int64_t v = modelFaces_[i];
    std::int32_t mv = pointIndex_.find(v);
    // The first use of a point copies it into the mesh and later uses find its number: corners at
    // model points 100, 101 and 100 become 0, 1 and 0.
    if (mv < 0) {
      // The upper bound is checked only now, so a face may name a point whose v line follows it,
      // provided the point comes before the mesh is closed. Adding 1 in the message turns the
      // index back into the file's counting from 1.
      if (v < 0 || static_cast<std::size_t>(v) >= pointCount) {
        throw IndexOutOfBoundsError(fmt::format("Point index {} out of bounds for {} points", v + 1, pointCount));
      }
      mv = static_cast<std::int32_t>(mesh->points.size() / 3);
      pointIndex_.enter(v, mv);
      const float* p = modelPoints_.data() + 3 * static_cast<std::size_t>(v);
      mesh->points.insert(mesh->points.end(), p, p + 3);
    }
    modelFaces_[i] = mv;

    const std::int64_t t = modelFaces_[i + 1];
    std::int32_t mt = texIndex_.find(t);
    if (mt < 0) {
      if (t >= 0 && static_cast<std::size_t>(t) >= texCount) {
        throw IndexOutOfBoundsError(
            fmt::format("Texture coordinate index {} out of bounds for {} coordinates", t + 1, texCount));
      }
      mt = static_cast<std::int32_t>(mesh->texCoords.size() / 2);
      texIndex_.enter(t, mt);
      // A missing coordinate becomes 0, 0. It has been entered under its negative key, so the
      // mesh's other corners with the same key reuse that pair.
      if (t >= 0) {
        const float* p = modelTexCoords_.data() + 2 * static_cast<std::size_t>(t);
        mesh->texCoords.insert(mesh->texCoords.end(), p, p + 2);
      } else {
        mesh->texCoords.insert(mesh->texCoords.end(), {0.0f, 0.0f});
      }
    }
    modelFaces_[i + 1] = mt;

    if (useNormals) {
      const std::int64_t nIndex = modelFaceNormals_[c];
      std::int32_t mn = normalIndex_.find(nIndex);
      if (mn < 0) {
        mn = static_cast<std::int32_t>(meshNormals.size() / 3);
        normalIndex_.enter(nIndex, mn);
        if (nIndex >= 0 && static_cast<std::size_t>(nIndex) < normalCount) {
          const float* p = modelNormals_.data() + 3 * static_cast<std::size_t>(nIndex);
          meshNormals.insert(meshNormals.end(), p, p + 3);
        } else {
          meshNormals.insert(meshNormals.end(), {0.0f, 0.0f, 0.0f});
          // One corner without a usable normal makes the whole mesh fall back on the groups of the
          // s lines. An index past the last normal ends up here too, where a point or texture
          // index out of range throws.
          useNormals = false;
        }
      }
      modelFaceNormals_[c] = mn;
    }
  }

  mesh->faces.assign(modelFaces_.begin() + static_cast<std::ptrdiff_t>(meshFacesStart_), modelFaces_.end());
  if (useNormals) {
    // When every corner has its normal, the groups are worked out from the normals and the s lines
    // have no effect on this mesh.
    mesh->faceSmoothingGroups = calcSmoothGroups(
        mesh->faces,
        std::span<const std::int32_t>(modelFaceNormals_).subspan(meshFaceNormalsStart_), meshNormals);
  } else {
    mesh->faceSmoothingGroups.assign(modelFaceSmoothing_.begin() + static_cast<std::ptrdiff_t>(meshSmoothingStart_),
                                     modelFaceSmoothing_.end());
  }

  std::string name = requestedName;
  if (meshes_.count(name) != 0) {
    // Three meshes of the group "wheel" are named "wheel", "wheel (2)" and "wheel (3)". The loop
    // also steps over a suffixed name that a g line has already used itself.
    std::int64_t& k = nextSuffix_.try_emplace(requestedName, 2).first->second;
    for (;; ++k) {
      name = fmt::format("{} ({})", requestedName, k);
      if (meshes_.count(name) == 0) break;
    }
    // The number just found is about to be taken, so the next search begins after it.
    ++k;
  }
  meshes_.emplace(name, std::move(mesh));
  meshNames_.push_back(name);
  meshMaterialNames_[name] = currentMaterialName_;
  addMaterial(currentMaterialName_, currentMaterial_);

  // Entries of closed meshes stay in the lists, so the next mesh begins at their present ends, and
  // the triangle limit counts the whole model.
  meshFacesStart_ = modelFaces_.size();
  meshFaceNormalsStart_ = modelFaceNormals_.size();
  meshSmoothingStart_ = modelFaceSmoothing_.size();
}

void ObjModel::loadComplete() {
  // Goes by the list of names because meshes_ is unordered; the views are thus added in the order
  // the meshes were closed.
  for (const std::string& name : meshNames_) {
    auto node = std::make_shared<MeshView>();
    node->id = name;
    node->material = getMaterial(meshMaterialNames_.at(name));
    node->mesh = meshes_.at(name);
    node->cullNone = true;
    addMeshView(name, std::move(node));
  }
}

}  // namespace

Model3D ObjImporter::load(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> unused;
  return load(path, unused);
}

std::vector<std::filesystem::path> ObjImporter::listFiles(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> files{path};
  const std::string url = fileUrl(path);
  // A failure to read the OBJ file itself reaches the caller, whereas a library that cannot be
  // read merely adds no images to the list.
  const std::string text = readTextFile(path);
  std::vector<std::string_view> names;
  forEachLine(text, [&](std::string_view line) {
    constexpr std::string_view kLibrary = "mtllib ";
    if (line.substr(0, kLibrary.size()) != kLibrary) return;
    // Has to match the prefix, trimming and splitting of parseLine and parseMaterialLib, or the
    // list would name other libraries than a load opens.
    splitSpaces(trimmed(line.substr(kLibrary.size())), names);
    for (const std::string_view name : names) MtlReader::listFiles(name, url, files);
  });
  return files;
}

Model3D ObjImporter::load(const std::filesystem::path& path, std::vector<std::filesystem::path>& filesRead) {
  ObjModel model(fileUrl(path));
  const std::string text = readTextFile(path);
  model.reserveFor(text);
  forEachLine(text, [&](std::string_view line) { model.parseLine(line); });
  // The last mesh has no g or usemtl line after it to close it.
  model.addMesh(model.currentGroup());
  model.loadComplete();
  // Added only once the model is complete, so a load that fails while parsing leaves the caller's
  // list as it was.
  filesRead.push_back(path);
  model.appendFilesRead(filesRead);
  // The model is handed over as its Model3D part; the reading state ends here.
  Model3D result = std::move(static_cast<Model3D&>(model));
  return result;
}

}  // namespace vaxo::importers
