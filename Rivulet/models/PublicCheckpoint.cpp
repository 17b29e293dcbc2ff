#include "Rivulet/models/PublicCheckpoint.hpp"

#include "platform/contract/ConverterContract.hpp"

namespace rivulet {

std::optional<PublicCheckpoint> PublicCheckpoint::of(Repo repo) {
  switch (repo.value()) {
    case Repo::parakeetV3:
      return PublicCheckpoint{"nvidia/parakeet-tdt-0.6b-v3", "parakeet-tdt-0.6b-v3.nemo",
                              std::string(platform::contract::parakeet::v3Version)};
    case Repo::parakeetV2:
      return PublicCheckpoint{"nvidia/parakeet-tdt-0.6b-v2", "parakeet-tdt-0.6b-v2.nemo",
                              std::string(platform::contract::parakeet::v2Version)};
    default:
      return std::nullopt;
  }
}

}  // namespace rivulet
