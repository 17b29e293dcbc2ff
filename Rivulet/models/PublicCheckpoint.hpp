// The published checkpoint a model set is converted from, for the sets no hub repository
// holds in our folder format: the hub repository, the checkpoint's file in it and the
// converter's name for the set's version. A plain value; thread-safe.
#pragma once

#include <optional>
#include <string>

#include "Rivulet/models/Repo.hpp"

namespace rivulet {

struct PublicCheckpoint {
  std::string repository;  // "nvidia/parakeet-tdt-0.6b-v3"
  std::string file;        // "parakeet-tdt-0.6b-v3.nemo"
  std::string version;     // "v3"

  // The checkpoint of the repository's set; none for sets fetched as they are.
  static std::optional<PublicCheckpoint> of(Repo repo);
};

}  // namespace rivulet
