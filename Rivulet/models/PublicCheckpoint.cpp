#include "Rivulet/models/PublicCheckpoint.hpp"

#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

namespace contract = platform::contract;

std::vector<std::string> parakeetOptions(std::string_view version) {
  return {std::string(contract::converter::versionOption), std::string(version)};
}

std::vector<std::string> kind(std::string_view name) {
  return {std::string(contract::converter::kindOption), std::string(name)};
}

// Kokoro v1.0 speaks the English and the Japanese sets' voices; its config.json carries the
// phoneme vocabulary and the sizes the converter checks.
PublicCheckpoint kokoro(std::string_view variant) {
  std::vector<std::string> options = kind(contract::converter::kinds::kokoro);
  options.emplace_back(contract::kokoro::variantOption);
  options.emplace_back(variant);
  return {"hexgrad/Kokoro-82M",
          "kokoro-v1_0.pth",
          std::move(options),
          {std::string(contract::kokoro::checkpointConfig)}};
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
    case Repo::kokoroAne:
      return {kokoro(contract::kokoro::variants::english)};
    case Repo::kokoroAneJa:
      return {kokoro(contract::kokoro::variants::japanese)};
    case Repo::styletts2:
      return {{"yl4579/StyleTTS2-LibriTTS",
               "Models/LibriTTS/epochs_2nd_00020.pth",
               kind(contract::converter::kinds::styletts2),
               {"Models/LibriTTS/" + std::string(contract::styletts2::checkpointConfig)}}};
    default:
      return {};
  }
}

}  // namespace rivulet
