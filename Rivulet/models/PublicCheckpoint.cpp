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

// The publisher's release as its examples clone it: the four graphs with their configuration
// and indexer, and the voices.
PublicCheckpoint supertonicRelease() {
  PublicCheckpoint release{"Supertone/supertonic", "supertonic", kindOptions(contract::converter::kinds::supertonic)};
  for (const char* graph : {"duration_predictor", "text_encoder", "vector_estimator", "vocoder"})
    release.folderFiles.push_back(std::string("onnx/") + graph + ".onnx");
  release.folderFiles.emplace_back("onnx/tts.json");
  release.folderFiles.emplace_back("onnx/unicode_indexer.json");
  for (const char* voice : {"F1", "F2", "F3", "F4", "F5", "M1", "M2", "M3", "M4", "M5"})
    release.folderFiles.push_back(std::string("voice_styles/") + voice + ".json");
  return release;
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
    case Repo::supertonic3:
      return {supertonicRelease()};
    case Repo::luxtts:
      // The text encoder and the decoder; the vocoder comes from the ready set.
      return {{"YatharthS/LuxTTS", "LuxTTS", kindOptions(contract::converter::kinds::luxtts),
               {"model.pt", "config.json", "tokens.txt"}}};
    case Repo::neuTts:
      // The backbone, then the codec: two repositories, each converted into its own entries.
      return {{"neuphonic/neutts-air", "neutts-air", kindOptions(contract::converter::kinds::neutts),
               {"config.json", "tokenizer.json", "model.safetensors"}},
              {"neuphonic/neucodec", "neucodec", kindOptions(contract::converter::kinds::neucodec),
               {"pytorch_model.bin"}}};
    default:
      return {};
  }
}

}  // namespace rivulet
