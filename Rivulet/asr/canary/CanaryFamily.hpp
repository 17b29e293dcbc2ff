// The Canary recognizer's family: its one repository, the names a folder holds per precision,
// the hub's own form of the public checkpoint (fp16 and int8 are converted from it, int4
// comes from the hub as it is) and what its fetch logs. The variant is the precision's name.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Rivulet/models/ModelFamily.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet::CanaryFamily {

// The checkpoint of the set, converted at fp16, or of a precision conversion makes (fp16,
// int8); empty for another precision.
std::vector<PublicCheckpoint> checkpoints(Repo repo, std::optional<std::string_view> precision);

inline const ModelFamily family{
    .displayName = "Canary",
    .names = ModelNames::Canary::names,
    .checkpoints = &checkpoints,
    .variantIsPart = true,
    .texts = {.present = "Canary models already present at: {folder}",
              .made = "Made the Canary models ({variant}) from the public checkpoint",
              .downloading = "Downloading Canary models ({variant}) from the model hub...",
              .downloaded = "Successfully downloaded Canary models"}};

}  // namespace rivulet::CanaryFamily
