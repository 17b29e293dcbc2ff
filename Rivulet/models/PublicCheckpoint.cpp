#include "Rivulet/models/PublicCheckpoint.hpp"

#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

namespace contract = platform::contract;

std::vector<std::string> parakeetOptions(std::string_view version) {
  return {std::string(contract::converter::versionOption), std::string(version)};
}

// Each streaming release is its own checkpoint; the diarizers' folders of a release are
// made from it.
PublicCheckpoint sortformer(std::string_view release) {
  const std::string name = "diar_streaming_sortformer_4spk-" + std::string(release);
  return {"nvidia/" + name,
          name + ".nemo",
          {std::string(contract::converter::kindOption), std::string(contract::converter::kinds::sortformer),
           std::string(contract::converter::versionOption), std::string(release)}};
}

PublicCheckpoint canary(std::string_view precision) {
  return {"nvidia/canary-1b-v2",
          "canary-1b-v2.nemo",
          {std::string(contract::converter::kindOption), std::string(contract::converter::kinds::canary),
           std::string(contract::canary::precisionOption), std::string(precision)}};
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
    case Repo::sortformer:
      return {sortformer(contract::sortformer::v2Version), sortformer(contract::sortformer::v21Version)};
    case Repo::canary1bV2:
      return {canary(contract::canary::fp16Precision)};
    default:
      return {};
  }
}

std::vector<PublicCheckpoint> PublicCheckpoint::of(Repo repo, std::string_view part) {
  switch (repo.value()) {
    case Repo::sortformer:
      if (part == contract::sortformer::v2Version || part == contract::sortformer::v21Version)
        return {sortformer(part)};
      return {};
    case Repo::canary1bV2:
      if (part == contract::canary::fp16Precision || part == contract::canary::int8Precision)
        return {canary(part)};
      return {};
    default:
      return of(repo);
  }
}

}  // namespace rivulet
