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
    // The FunASR releases: the weights with the side files the converter reads beside them.
    case Repo::fsmnVad:
      return {{"funasr/fsmn-vad",
               "fsmn-vad",
               kindOptions(contract::converter::kinds::fsmnVad),
               {"model.pt", "am.mvn", "config.yaml"}}};
    case Repo::paraformerLargeZh:
      return {{"funasr/paraformer-zh",
               "paraformer-zh",
               kindOptions(contract::converter::kinds::paraformer),
               {"model.pt", "config.yaml", "am.mvn", "tokens.json"}}};
    case Repo::senseVoiceSmall:
      return {{"FunAudioLLM/SenseVoiceSmall",
               "SenseVoiceSmall",
               kindOptions(contract::converter::kinds::senseVoice),
               {"model.pt", "config.yaml", "am.mvn", "chn_jpn_yue_eng_ko_spectok.bpe.model"}}};
    default:
      return {};
  }
}

}  // namespace rivulet
