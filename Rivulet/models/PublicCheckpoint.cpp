#include "Rivulet/models/PublicCheckpoint.hpp"

#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

namespace contract = platform::contract;

std::vector<std::string> parakeetOptions(std::string_view version) {
  return {std::string(contract::converter::versionOption), std::string(version)};
}

std::vector<std::string> kindOptions(std::string_view kind) {
  return {std::string(contract::converter::kindOption), std::string(kind)};
}

// Each streaming release is its own checkpoint; the diarizers' folders of a release are
// made from it.
PublicCheckpoint sortformer(std::string_view release) {
  const std::string name = "diar_streaming_sortformer_4spk-" + std::string(release);
  std::vector<std::string> options = kindOptions(contract::converter::kinds::sortformer);
  options.insert(options.end(), {std::string(contract::converter::versionOption), std::string(release)});
  return {"nvidia/" + name, name + ".nemo", std::move(options)};
}

PublicCheckpoint canary(std::string_view precision) {
  std::vector<std::string> options = kindOptions(contract::converter::kinds::canary);
  options.insert(options.end(), {std::string(contract::canary::precisionOption), std::string(precision)});
  return {"nvidia/canary-1b-v2", "canary-1b-v2.nemo", std::move(options)};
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
    case Repo::diarizer:
      // Gated: the hub gives it to a user who accepted its conditions, with their token.
      return {{"pyannote/speaker-diarization-community-1",
               "speaker-diarization-community-1",
               kindOptions(contract::converter::kinds::diarizer),
               {"segmentation/pytorch_model.bin", "embedding/pytorch_model.bin", "plda/xvec_transform.npz",
                "plda/plda.npz"}}};
    case Repo::campPlus:
      return {
          {"funasr/campplus", "campplus_cn_common.bin", kindOptions(contract::converter::kinds::campplus)}};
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
