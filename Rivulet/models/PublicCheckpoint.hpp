// The published checkpoints a model set is converted from, for the sets no hub repository
// holds in our folder format: the hub repository, what of it the converter is given, the
// other files of the repository the conversion reads, and the converter's options. A plain
// value; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/models/Repo.hpp"

namespace rivulet {

struct PublicCheckpoint {
  std::string repository;  // "nvidia/parakeet-tdt-0.6b-v3"
  // What the converter is given, as a path in the repository: the checkpoint file
  // ("parakeet-tdt-0.6b-v3.nemo"), or "" for the folder of `files` (a checkpoint that is
  // several files).
  std::string file;
  std::vector<std::string> options;  // the converter's options for it: {"--version", "v3"}
  // Every file of the repository the conversion reads, by its path in the repository, when
  // that is more than `file`: the checkpoint and what the converter reads beside it
  // ({"kokoro-v1_0.pth", "config.json"}), or the files of a folder checkpoint.
  std::vector<std::string> files = {};
  // The converter's peak resident memory making the set from it, in GB, as measured; 0 where
  // it was not.
  double conversionPeakGigabytes = 0;

  // The repository's files to fetch: `files`, or `file` alone.
  std::vector<std::string> fetched() const;

  // The converter's options choosing its kind: {"--kind", kind}.
  static std::vector<std::string> kindOptions(std::string_view kind);

  // The checkpoints the repository's set is converted from, in the order they are
  // installed (its family's, ModelFamily::checkpoints); empty for sets fetched as they are. A set of several
  // checkpoints (one folder each) lists them all.
  static std::vector<PublicCheckpoint> of(Repo repo);
  // The checkpoints one part of the repository's set is converted from, with the options
  // that make that part: a Sortformer release ("v2", "v2.1") or a Canary precision ("fp16",
  // "int8"); empty when conversion does not make that part. Other repositories' sets have no
  // parts: the whole set's.
  static std::vector<PublicCheckpoint> of(Repo repo, std::string_view part);
};

}  // namespace rivulet
