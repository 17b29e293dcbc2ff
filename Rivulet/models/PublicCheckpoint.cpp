#include "Rivulet/models/PublicCheckpoint.hpp"

#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

namespace contract = platform::contract;

std::vector<std::string> parakeetOptions(std::string_view version) {
  return {std::string(contract::converter::versionOption), std::string(version)};
}

}  // namespace

std::vector<PublicCheckpoint> PublicCheckpoint::of(Repo repo) {
  switch (repo.value()) {
    case Repo::parakeetV3:
      return {{"nvidia/parakeet-tdt-0.6b-v3", "parakeet-tdt-0.6b-v3.nemo",
               parakeetOptions(contract::parakeet::v3Version)}};
    case Repo::parakeetV2:
      return {{"nvidia/parakeet-tdt-0.6b-v2", "parakeet-tdt-0.6b-v2.nemo",
               parakeetOptions(contract::parakeet::v2Version)}};
    default:
      return {};
  }
}

}  // namespace rivulet
