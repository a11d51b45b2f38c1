/*
 * Lists a model's material and mesh names by copying the keys of its tables, in order of first
 * insertion.
 */
#include "importers/scene_model.hpp"

namespace vaxo::importers {

namespace {

// Putting "a", "b", then "a" again gives {"a", "b"}; the copies outlive later changes to the
// table.
template <class T>
std::vector<std::string> namesOf(const NamedTable<T>& table) {
  std::vector<std::string> names;
  names.reserve(table.size());
  for (const auto& entry : table.entries()) names.push_back(entry.first);
  return names;
}

}  // namespace

std::vector<std::string> Model3D::getMaterialNames() const { return namesOf(materials_); }
std::vector<std::string> Model3D::getMeshViewNames() const { return namesOf(meshViews_); }

}  // namespace vaxo::importers
