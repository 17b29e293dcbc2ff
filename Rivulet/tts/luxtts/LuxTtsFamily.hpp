// The LuxTTS engine's family: its repository, the files a folder holds per variant ("gpu",
// "ane"), the publisher's checkpoint its text encoder and decoder are converted from (the
// vocoder comes from the ready set), what its fetch logs, and LuxTtsError(downloadFailed) for
// every fetch error.
#pragma once

#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "Rivulet/models/ModelFamily.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet::LuxTtsFamily {

// The publisher's checkpoint with its configuration and tokens, whatever the part.
std::vector<PublicCheckpoint> checkpoints(Repo repo, std::optional<std::string_view> part);
// Throws LuxTtsError(downloadFailed) with the error's message.
[[noreturn]] void rethrow(const std::exception& error);

inline const ModelFamily family{
    .displayName = "LuxTTS",
    .names = ModelNames::LuxTts::names,
    .checkpoints = &checkpoints,
    .texts = {.present = "LuxTTS assets found in cache at {folder}",
              .made = "Made the LuxTTS encoder and decoder from the publisher's checkpoint",
              .downloading = "Downloading LuxTTS model files ({variant}/) from the model hub\u2026"},
    .rethrow = &rethrow};

}  // namespace rivulet::LuxTtsFamily
