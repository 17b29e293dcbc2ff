// The FSMN voice-activity detector's family: its repository, the preprocessor and scorer a
// folder holds, the FunASR release it is converted from and the standard fetch texts.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Rivulet/models/ModelFamily.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet::FsmnVadFamily {

// The weights with the side files the converter reads beside them, whatever the part.
std::vector<PublicCheckpoint> checkpoints(Repo repo, std::optional<std::string_view> part);

inline const ModelFamily family{.displayName = "FSMN-VAD",
                                .names = ModelNames::FsmnVad::names,
                                .checkpoints = &checkpoints,
                                .texts = FetchTexts::standard("FSMN-VAD")};

}  // namespace rivulet::FsmnVadFamily
