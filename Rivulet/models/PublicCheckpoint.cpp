#include "Rivulet/models/PublicCheckpoint.hpp"

#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

namespace contract = platform::contract;

std::vector<std::string> parakeetOptions(std::string_view version) {
  return {std::string(contract::converter::versionOption), std::string(version)};
}

// One folder of the streaming recognizers: the checkpoint converted for one chunk size.
std::vector<std::string> streamingOptions(std::string_view chunkMs) {
  return {std::string(contract::converter::kindOption), std::string(contract::converter::kinds::streaming),
          std::string(contract::converter::chunkOption), std::string(chunkMs)};
}

// The releases' repository ids and file names are the likeliest ones; where the hub has no
// such file the install reports that and the hub's ready set stays the fallback.
PublicCheckpoint endOfUtterance(std::string_view chunkMs) {
  return {"nvidia/parakeet_realtime_eou_120m-v1", "parakeet_realtime_eou_120m-v1.nemo",
          streamingOptions(chunkMs)};
}

PublicCheckpoint englishStreaming(std::string_view chunkMs) {
  return {"nvidia/nemotron-speech-streaming-en-0.6b", "nemotron-speech-streaming-en-0.6b.nemo",
          streamingOptions(chunkMs)};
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
    case Repo::parakeetEou160:
      return {endOfUtterance("160")};
    case Repo::parakeetEou320:
      return {endOfUtterance("320")};
    case Repo::parakeetEou1280:
      return {endOfUtterance("1280")};
    case Repo::nemotronStreaming560:
      return {englishStreaming("560")};
    case Repo::nemotronStreaming1120:
      return {englishStreaming("1120")};
    case Repo::nemotronStreaming2240:
      return {englishStreaming("2240")};
    default:
      return {};
  }
}

}  // namespace rivulet
