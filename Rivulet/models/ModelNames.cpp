#include "Rivulet/models/ModelNames.hpp"

namespace rivulet::ModelNames {
namespace {

ModelNameSet plus(const ModelNameSet& base, std::initializer_list<std::string_view> extra) {
  ModelNameSet set = base;
  for (auto name : extra) set.emplace(name);
  return set;
}

ModelNameSet styleTts2Names(const std::optional<std::string>& variant) {
  if (!variant) return StyleTTS2::requiredModels();
  if (*variant == "all") return StyleTTS2::allModels();
  if (*variant == "t64") return StyleTTS2::bucketModels(64);
  if (*variant == "t128") return StyleTTS2::bucketModels(128);
  if (*variant == "t256") return StyleTTS2::bucketModels(256);
  return StyleTTS2::requiredModels();
}

}  // namespace

ModelNameSet getRequiredModelNames(Repo repo, const std::optional<std::string>& variant) {
  switch (repo.value()) {
    case Repo::vad:
      return VAD::requiredModels();
    case Repo::parakeetV3: {
      const auto precision = variant ? parakeetEncoderPrecision(*variant) : std::nullopt;
      return ASR::requiredModelsV3(precision.value_or(ParakeetEncoderPrecision::int8));
    }
    case Repo::parakeetV2:
      return ASR::requiredModels();
    case Repo::parakeetCtc110m:
    case Repo::parakeetCtc06b:
      return CTC::requiredModels();
    case Repo::senseVoiceSmall:
      return SenseVoice::requiredModels(variant);
    case Repo::campPlus:
      return CampPlus::requiredModels();
    case Repo::fsmnVad:
      return FsmnVad::requiredModels();
    case Repo::paraformerLargeZh:
      return ParaformerZh::requiredModels();
    case Repo::parakeetJa:
      return TDTJa::requiredModels();
    case Repo::parakeetEou160:
    case Repo::parakeetEou320:
    case Repo::parakeetEou1280:
      return ParakeetEOU::requiredModels();
    case Repo::nemotronStreaming2240:
    case Repo::nemotronStreaming1120:
    case Repo::nemotronStreaming560:
      return NemotronStreaming::requiredModels();
    case Repo::parakeetUnified:
      return ParakeetUnified::requiredModels(variant);
    case Repo::nemotronMultilingual:
      return makeNameSet({"preprocessor.mlmodelc", "encoder.mlmodelc", "decoder.mlmodelc", "joint.mlmodelc",
                          "decoder_joint.mlmodelc", "decoder_joint_noencproj.mlmodelc",
                          "joint_noencproj_batched.mlmodelc"});
    case Repo::diarizer:
      return variant == "offline" ? OfflineDiarizer::requiredModels() : Diarizer::requiredModels();
    case Repo::kokoro:
      return G2P::requiredModels();
    case Repo::kokoroAne:
      return plus(KokoroAne::requiredCoreMLModels(), {"vocab.json", "af_heart.bin"});
    case Repo::kokoroAneZh:
      return plus(KokoroAne::requiredCoreMLModels(),
                  {"vocab.json", "voices/zf_001.bin", "g2pw/g2pw.mlmodelc"});
    case Repo::kokoroAneJa:
      return plus(KokoroAne::requiredCoreMLModels(), {"vocab.json", "voices/jf_alpha.bin"});
    case Repo::sortformer:
      return variant ? ModelNameSet{*variant} : Sortformer::requiredModels();
    case Repo::lseendAmi:
    case Repo::lseendCallHome:
    case Repo::lseendDihard2:
    case Repo::lseendDihard3:
      return variant ? ModelNameSet{*variant + ".mlmodelc"} : LSEEND::requiredModels();
    case Repo::reridaVor:
      return ReridaVOR::requiredModels();
    case Repo::multilingualG2p:
      return MultilingualG2P::requiredModels();
    case Repo::parakeetTdtCtc110m:
      return ASR::requiredModelsFused();
    case Repo::cohereTranscribeCoreml:
      return CohereTranscribe::requiredModels();
    case Repo::canary1bV2: {
      const auto precision = variant ? canaryPrecision(*variant) : std::nullopt;
      return Canary::requiredModels(precision.value_or(CanaryPrecision::int4));
    }
    case Repo::styletts2:
      return styleTts2Names(variant);
    case Repo::supertonic3:
      return Supertonic3::requiredFiles(variant);
    case Repo::neuTts:
      return NeuTts::requiredModels();
    case Repo::luxtts:
      return LuxTts::requiredFiles(variant);
    case Repo::brindleMicro:
    case Repo::brindleNano:
      return Brindle::requiredModels();
  }
  return {};
}

}  // namespace rivulet::ModelNames
