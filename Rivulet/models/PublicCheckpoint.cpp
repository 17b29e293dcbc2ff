#include "Rivulet/models/PublicCheckpoint.hpp"

#include "Rivulet/models/ModelFamilies.hpp"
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
  std::vector<std::string> options = PublicCheckpoint::kindOptions(contract::converter::kinds::sortformer);
  options.insert(options.end(), {std::string(contract::converter::versionOption), std::string(release)});
  return {"nvidia/" + name, name + ".nemo", std::move(options)};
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

// Kokoro v1.0 speaks the English and the Japanese sets' voices; its config.json carries the
// phoneme vocabulary and the sizes the converter checks.
PublicCheckpoint kokoro(std::string_view variant) {
  std::vector<std::string> options = PublicCheckpoint::kindOptions(contract::converter::kinds::kokoro);
  options.emplace_back(contract::converter::variantOption);
  options.emplace_back(variant);
  return {"hexgrad/Kokoro-82M",
          "kokoro-v1_0.pth",
          std::move(options),
          {"kokoro-v1_0.pth", std::string(contract::kokoro::checkpointConfig)}};
}

}  // namespace

std::vector<std::string> PublicCheckpoint::kindOptions(std::string_view kind) {
  return {std::string(contract::converter::kindOption), std::string(kind)};
}

std::vector<std::string> PublicCheckpoint::fetched() const {
  return files.empty() ? std::vector<std::string>{file} : files;
}

std::vector<PublicCheckpoint> PublicCheckpoint::of(Repo repo) {
  if (const ModelFamily* family = ModelFamilies::of(repo))
    return family->checkpoints ? family->checkpoints(repo, std::nullopt) : std::vector<PublicCheckpoint>{};
  switch (repo.value()) {
    case Repo::parakeetV3:
      // The model hub's own form of the checkpoint, which every copy of the repository
      // serves; the .nemo archive beside it converts too, from a file on disk.
      return {{"nvidia/parakeet-tdt-0.6b-v3",
               "",
               parakeetOptions(contract::parakeet::v3Version),
               {"config.json", "processor_config.json", "tokenizer.json", "model.safetensors"},
               2.8}};
    case Repo::parakeetV2:
      return {{"nvidia/parakeet-tdt-0.6b-v2", "parakeet-tdt-0.6b-v2.nemo",
               parakeetOptions(contract::parakeet::v2Version)}};
    case Repo::diarizer:
      // Gated: the hub gives it to a user who accepted its conditions, with their token.
      return {{"pyannote/speaker-diarization-community-1",
               "",
               PublicCheckpoint::kindOptions(contract::converter::kinds::diarizer),
               {"segmentation/pytorch_model.bin", "embedding/pytorch_model.bin", "plda/xvec_transform.npz",
                "plda/plda.npz"}}};
    case Repo::campPlus:
      return {{"funasr/campplus", "campplus_cn_common.bin",
               PublicCheckpoint::kindOptions(contract::converter::kinds::campplus)}};
    case Repo::sortformer:
      return {sortformer(contract::sortformer::v2Version), sortformer(contract::sortformer::v21Version)};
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
    case Repo::kokoroAne:
      return {kokoro(contract::kokoro::variants::english)};
    case Repo::kokoroAneJa:
      return {kokoro(contract::kokoro::variants::japanese)};
    // The FunASR releases: the weights with the side files the converter reads beside them.
    case Repo::paraformerLargeZh:
      return {{"funasr/paraformer-zh",
               "",
               PublicCheckpoint::kindOptions(contract::converter::kinds::paraformer),
               {"model.pt", "config.yaml", "am.mvn", "tokens.json"}}};
    case Repo::senseVoiceSmall:
      return {{"FunAudioLLM/SenseVoiceSmall",
               "",
               PublicCheckpoint::kindOptions(contract::converter::kinds::senseVoice),
               {"model.pt", "config.yaml", "am.mvn", "chn_jpn_yue_eng_ko_spectok.bpe.model"}}};
    default:
      return {};
  }
}

std::vector<PublicCheckpoint> PublicCheckpoint::of(Repo repo, std::string_view part) {
  if (const ModelFamily* family = ModelFamilies::of(repo))
    return family->checkpoints ? family->checkpoints(repo, part) : std::vector<PublicCheckpoint>{};
  switch (repo.value()) {
    case Repo::sortformer:
      if (part == contract::sortformer::v2Version || part == contract::sortformer::v21Version)
        return {sortformer(part)};
      return {};
    default:
      return of(repo);
  }
}

}  // namespace rivulet
