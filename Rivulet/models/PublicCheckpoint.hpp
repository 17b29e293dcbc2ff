// The published checkpoints a model set is converted from, for the sets no hub repository
// holds in our folder format: the hub repository, the checkpoint's file in it, the other
// files of the repository the converter reads beside it, and the converter's options for it.
// A plain value; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "Rivulet/models/Repo.hpp"

namespace rivulet {

struct PublicCheckpoint {
  std::string repository;            // "nvidia/parakeet-tdt-0.6b-v3"
  std::string file;                  // "parakeet-tdt-0.6b-v3.nemo"
  std::vector<std::string> options;  // the converter's options for it: {"--version", "v3"}
  // Files of the same repository fetched beside the checkpoint, keeping their paths in it:
  // {"config.json"}.
  std::vector<std::string> companions{};

  // The checkpoints the repository's set is converted from, in the order they are
  // installed; empty for sets fetched as they are. A set of several checkpoints (one folder
  // each) lists them all.
  static std::vector<PublicCheckpoint> of(Repo repo);
};

}  // namespace rivulet
