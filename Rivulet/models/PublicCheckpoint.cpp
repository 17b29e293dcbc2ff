#include "Rivulet/models/PublicCheckpoint.hpp"

namespace rivulet {

std::optional<PublicCheckpoint> PublicCheckpoint::of(Repo repo) {
  switch (repo.value()) {
    case Repo::parakeetV3:
      return PublicCheckpoint{"nvidia/parakeet-tdt-0.6b-v3", "parakeet-tdt-0.6b-v3.nemo", "v3"};
    case Repo::parakeetV2:
      return PublicCheckpoint{"nvidia/parakeet-tdt-0.6b-v2", "parakeet-tdt-0.6b-v2.nemo", "v2"};
    default:
      return std::nullopt;
  }
}

}  // namespace rivulet
