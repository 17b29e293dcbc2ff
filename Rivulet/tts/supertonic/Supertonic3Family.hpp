// The Supertonic-3 engine's family: its repository, the files a folder holds per
// vector-estimator variant, the publisher's release it is converted from, what its fetch logs,
// and Supertonic3Error(downloadFailed) for every fetch error.
#pragma once

#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "Rivulet/models/ModelFamily.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet::Supertonic3Family {

// The publisher's release as its examples clone it, whatever the part.
std::vector<PublicCheckpoint> checkpoints(Repo repo, std::optional<std::string_view> part);
// Throws Supertonic3Error(downloadFailed) with the error's message.
[[noreturn]] void rethrow(const std::exception& error);

inline const ModelFamily family{
    .displayName = "Supertonic-3",
    .names = ModelNames::Supertonic3::names,
    .checkpoints = &checkpoints,
    .texts = {.present = "Supertonic-3 assets found in cache at {folder}",
              .made = "Made the Supertonic-3 models from the publisher's release",
              .downloading = "Downloading Supertonic-3 model files from the model hub\u2026"},
    .rethrow = &rethrow};

}  // namespace rivulet::Supertonic3Family
