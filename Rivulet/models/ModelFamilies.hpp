// The registry of model families: the package's own, listed once each in the registry above
// the family folders (Rivulet/families/), then any a Registration adds. The models and hub
// folders find a repository's family here without including any family. Thread-safe.
#pragma once

#include <span>
#include <vector>

#include "Rivulet/models/ModelFamily.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet::ModelFamilies {

// The package's families, in the registry's order; defined by the registry.
std::span<const ModelFamily* const> packageFamilies();

// The package's families, then the added ones in the order they were added.
std::vector<const ModelFamily*> all();

// The family one of whose repositories is `repo`; null when no family names it.
const ModelFamily* of(Repo repo);

// Adds a family outside the package's list for the life of the process; `family` has static
// storage and names no repository another family names.
class Registration {
 public:
  explicit Registration(const ModelFamily& family);
};

}  // namespace rivulet::ModelFamilies
