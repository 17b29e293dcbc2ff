// Every model file name of the package, by family, and the files a repository folder must
// hold before its models can be loaded: each family answers for its own repositories
// (FamilyNames).
#pragma once

#include <optional>
#include <string>

#include "Rivulet/models/FamilyNames.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"
#include "Rivulet/models/ModelNamesSpeaker.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet::ModelNames {

// The names `repo`'s folder must hold, relative to it, optionally narrowed by a variant text
// (compared exactly). Never empty; reads the environment only for `luxtts`. Thread-safe.
ModelNameSet getRequiredModelNames(Repo repo, const std::optional<std::string>& variant);

}  // namespace rivulet::ModelNames
