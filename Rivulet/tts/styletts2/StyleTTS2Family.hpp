// The StyleTTS2 engine's family: its repository, the files a folder holds per bucket, the
// publisher's LibriTTS checkpoint it is converted from (into all fourteen folders, the buckets
// included), what its fetch logs, and StyleTTS2Error(downloadFailed) for every fetch error.
#pragma once

#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "Rivulet/models/ModelFamily.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet::StyleTTS2Family {

// The second-stage LibriTTS checkpoint with its configuration, whatever the part.
std::vector<PublicCheckpoint> checkpoints(Repo repo, std::optional<std::string_view> part);
// Throws StyleTTS2Error(downloadFailed) with the error's message.
[[noreturn]] void rethrow(const std::exception& error);

inline const ModelFamily family{
    .displayName = "StyleTTS2",
    .names = ModelNames::StyleTTS2::names,
    .checkpoints = &checkpoints,
    .texts = {.present = "StyleTTS2 default models found in cache at {folder}",
              .made = "Made {folder} from its public checkpoint",
              .downloading = "Downloading StyleTTS2 LibriTTS models (iteration_3) from HuggingFace\u2026"},
    .rethrow = &rethrow};

}  // namespace rivulet::StyleTTS2Family
