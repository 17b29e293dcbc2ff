// The published checkpoints a model set is converted from, for the sets no hub repository
// holds in our folder format: the hub repository, the checkpoint's file in it and the
// converter's options for it. A plain value; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/models/Repo.hpp"

namespace rivulet {

struct PublicCheckpoint {
  std::string repository;            // "nvidia/parakeet-tdt-0.6b-v3"
  std::string file;                  // "parakeet-tdt-0.6b-v3.nemo"
  std::vector<std::string> options;  // the converter's options for it: {"--version", "v3"}
  // A checkpoint that is several files of the repository: their paths in it. They are
  // fetched into a folder named `file`, laid out as in the repository, and the converter is
  // given that folder.
  std::vector<std::string> folderFiles = {};

  // The checkpoints the repository's set is converted from, in the order they are
  // installed; empty for sets fetched as they are. A set of several checkpoints (one folder
  // each) lists them all.
  static std::vector<PublicCheckpoint> of(Repo repo);
  // The checkpoints one part of the repository's set is converted from, with the options
  // that make that part: a Sortformer release ("v2", "v2.1") or a Canary precision ("fp16",
  // "int8"); empty when conversion does not make that part. Other repositories' sets have no
  // parts: the whole set's.
  static std::vector<PublicCheckpoint> of(Repo repo, std::string_view part);
};

}  // namespace rivulet
