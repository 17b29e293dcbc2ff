// One family's part of the required-names lookup (ModelNames::getRequiredModelNames): the
// repositories whose folders it describes and the names such a folder must hold. A family
// declares both beside its name table: a FixedFamily constant where one set serves every
// variant, else `repos` and `requiredNames`; ModelNames.cpp lists every part once, so a
// lookup runs only the asked repository's family. Plain value; thread-safe.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {

struct FamilyNames {
  // The names `repo`'s folder must hold, optionally narrowed by a variant text; never empty.
  using Required = ModelNameSet (*)(Repo repo, const std::optional<std::string>& variant);

  std::span<const Repo::Case> repos;  // static storage
  Required required;
};

}  // namespace rivulet
