// What one model family of the package tells the shared code about its model sets, declared
// once in its own folder (`<Family>Family.hpp`): its display name, its repositories with the
// files their folders must hold, the public checkpoints a set is converted from, what its
// fetch logs and how a fetch error becomes the family's own error. The required-names lookup,
// the public checkpoints and the shared folder fetch read it from the family registry
// (ModelFamilies). A constant of static storage, read only; thread-safe.
#pragma once

#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "Rivulet/models/FamilyNames.hpp"
#include "Rivulet/models/FetchTexts.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {

struct ModelFamily {
  // The checkpoints `repo`'s set is converted from, or those of one part of it (a precision, a
  // release); empty when conversion does not make it.
  using Checkpoints = std::vector<PublicCheckpoint> (*)(Repo repo, std::optional<std::string_view> part);
  // Throws the family's own error for a fetch error.
  using Rethrow = void (*)(const std::exception& error);

  std::string_view displayName;       // "Canary"
  FamilyNames names;                  // its repositories and the names their folders must hold
  Checkpoints checkpoints = nullptr;  // none: its sets come from the hub as they are
  // Whether the variant a fetch gives the hub also names the part of the set that is converted
  // (a precision); else every checkpoint of the repository is.
  bool variantIsPart = false;
  FetchTexts texts = {};      // what its fetch logs
  Rethrow rethrow = nullptr;  // none: errors reach the caller as they are
};

}  // namespace rivulet
