// The NeuTTS engine's family: its repository, the three compiled models a folder holds, the
// publisher's backbone and codec it is converted from. Its fetch logs nothing of its own and
// passes the hub's errors on.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Rivulet/models/ModelFamily.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet::NeuTtsFamily {

// The backbone, then the codec: two repositories, each converted into its own entries.
std::vector<PublicCheckpoint> checkpoints(Repo repo, std::optional<std::string_view> part);

inline const ModelFamily family{
    .displayName = "NeuTTS", .names = ModelNames::NeuTts::names, .checkpoints = &checkpoints};

}  // namespace rivulet::NeuTtsFamily
