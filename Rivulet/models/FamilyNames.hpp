// One family's part of the required-names lookup (ModelNames::getRequiredModelNames): the
// repositories whose folders it describes and the names such a folder must hold. Each family
// declares its part as `names` beside its name table, made from its repositories and its own
// set function (or its FixedFamily constant where one listed set serves every variant), and
// ModelNames.cpp lists every family's `names` once, so a lookup runs only the asked
// repository's family. Plain value; thread-safe.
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

  std::span<const Repo> repos;  // static storage
  Required required;
};

// The part of a family whose names follow the variant alone.
template <const auto& repos, ModelNameSet (*names)(const std::optional<std::string>& variant)>
constexpr FamilyNames variantFamilyNames() {
  return {repos, [](Repo, const std::optional<std::string>& variant) { return names(variant); }};
}

// The part of a family whose folders hold one built set whatever the variant.
template <const auto& repos, const ModelNameSet& (*names)()>
constexpr FamilyNames oneSetFamilyNames() {
  return {repos, [](Repo, const std::optional<std::string>&) -> ModelNameSet { return names(); }};
}

}  // namespace rivulet
