#include "Rivulet/models/ModelNamesRecognition.hpp"

namespace rivulet::ModelNames {
namespace {

std::string compiled(std::string_view modelName) { return std::string(modelName) + ".mlmodelc"; }

}  // namespace

namespace ASR {
const ModelNameSet& requiredModels() {
  static const ModelNameSet set = makeNameSet({preprocessorFile, encoderFile, decoderFile, jointFile});
  return set;
}
const ModelNameSet& requiredModelsFused() {
  static const ModelNameSet set = makeNameSet({preprocessorFile, decoderFile, jointFile});
  return set;
}
ModelNameSet requiredModelsV3(ParakeetEncoderPrecision precision) {
  return makeNameSet({preprocessorFile, encoderFileName(precision), decoderFile, jointV3File});
}
std::string vocabulary(Repo) { return std::string(vocabularyFile); }
FamilyNames familyNames() {
  static constexpr Repo::Case kRepos[] = {Repo::parakeetV3, Repo::parakeetV2, Repo::parakeetTdtCtc110m};
  const FamilyNames::Required required = [](Repo repo,
                                            const std::optional<std::string>& variant) -> ModelNameSet {
    if (repo == Repo::parakeetV2) return requiredModels();
    if (repo == Repo::parakeetTdtCtc110m) return requiredModelsFused();
    const auto precision = variant ? parakeetEncoderPrecision(*variant) : std::nullopt;
    return requiredModelsV3(precision.value_or(ParakeetEncoderPrecision::int8));
  };
  return {kRepos, required};
}
}  // namespace ASR

namespace CTC {
const ModelNameSet& requiredModels() {
  static const ModelNameSet set = makeNameSet({melSpectrogramPath, audioEncoderPath});
  return set;
}
FamilyNames familyNames() {
  static constexpr Repo::Case kRepos[] = {Repo::parakeetCtc110m, Repo::parakeetCtc06b};
  return {kRepos, [](Repo, const std::optional<std::string>&) -> ModelNameSet { return requiredModels(); }};
}
}  // namespace CTC

namespace TDTJa {
const ModelNameSet& requiredModels() {
  static const ModelNameSet set = makeNameSet({preprocessorFile, encoderFile, decoderFile, jointFile});
  return set;
}
FamilyNames familyNames() {
  static constexpr Repo::Case kRepos[] = {Repo::parakeetJa};
  return {kRepos, [](Repo, const std::optional<std::string>&) -> ModelNameSet { return requiredModels(); }};
}
}  // namespace TDTJa

namespace ParakeetEOU {
const ModelNameSet& requiredModels() {
  static const ModelNameSet set = makeNameSet({encoderFile, decoderFile, jointFile, vocab});
  return set;
}
FamilyNames familyNames() {
  static constexpr Repo::Case kRepos[] = {Repo::parakeetEou160, Repo::parakeetEou320, Repo::parakeetEou1280};
  return {kRepos, [](Repo, const std::optional<std::string>&) -> ModelNameSet { return requiredModels(); }};
}
}  // namespace ParakeetEOU

namespace NemotronStreaming {
const ModelNameSet& requiredModels() {
  static const ModelNameSet set = makeNameSet(
      {preprocessorFile, encoderInt8File, decoderFile, jointFile, decoderJointFile, tokenizer, metadata});
  return set;
}
FamilyNames familyNames() {
  static constexpr Repo::Case kRepos[] = {Repo::nemotronStreaming2240, Repo::nemotronStreaming1120,
                                          Repo::nemotronStreaming560};
  return {kRepos, [](Repo, const std::optional<std::string>&) -> ModelNameSet { return requiredModels(); }};
}
}  // namespace NemotronStreaming

namespace ParakeetUnified {
std::string streamingEncoderFile(UnifiedEncoderPrecision precision, std::string_view contextSuffix) {
  return "parakeet_unified_encoder_streaming_" + std::string(contextSuffix) +
         (precision == UnifiedEncoderPrecision::int8 ? "_int8.mlmodelc" : ".mlmodelc");
}
std::string offlineEncoderFile(UnifiedEncoderPrecision precision) {
  return std::string(precision == UnifiedEncoderPrecision::int8 ? offlineEncoderInt8File
                                                                : offlineEncoderFp16File);
}
ModelNameSet requiredModels(const std::optional<std::string>& variant) {
  ModelNameSet set = makeNameSet({decoderFile, jointDecisionFile, vocab, metadata});
  if (variant && variant->rfind("offline", 0) == 0) {
    const bool fp16 = variant->size() >= 4 && variant->compare(variant->size() - 4, 4, "fp16") == 0;
    set.insert(offlineEncoderFile(fp16 ? UnifiedEncoderPrecision::fp16 : UnifiedEncoderPrecision::int8));
  }
  return set;
}
FamilyNames familyNames() {
  static constexpr Repo::Case kRepos[] = {Repo::parakeetUnified};
  const FamilyNames::Required required = [](Repo, const std::optional<std::string>& variant) -> ModelNameSet {
    return requiredModels(variant);
  };
  return {kRepos, required};
}
}  // namespace ParakeetUnified

namespace SenseVoice {
const ModelNameSet& requiredModels() {
  static const ModelNameSet set = makeNameSet({preprocessorFile, encoderFile});
  return set;
}
ModelNameSet requiredModels(const std::optional<std::string>& precision) {
  if (precision == "int8") return makeNameSet({preprocessorFile, encoderInt8File});
  if (precision == "fp32") return makeNameSet({preprocessorFile, encoderFp32File});
  return makeNameSet({preprocessorFile, encoderFile});
}
FamilyNames familyNames() {
  static constexpr Repo::Case kRepos[] = {Repo::senseVoiceSmall};
  const FamilyNames::Required required = [](Repo, const std::optional<std::string>& variant) -> ModelNameSet {
    return requiredModels(variant);
  };
  return {kRepos, required};
}
}  // namespace SenseVoice

namespace Canary {
ModelNameSet requiredModels(CanaryPrecision precision) {
  std::string_view encoderName = encoderInt4;
  std::string_view decoderName = decoderInt4;
  if (precision == CanaryPrecision::fp16) {
    encoderName = encoder;
    decoderName = decoder;
  } else if (precision == CanaryPrecision::int8) {
    encoderName = encoderInt8;
    decoderName = decoderInt8;
  }
  ModelNameSet set = makeNameSet({preprocessorFile, projectionFile, vocabularyFile});
  set.insert(compiled(encoderName));
  set.insert(compiled(decoderName));
  return set;
}
FamilyNames familyNames() {
  static constexpr Repo::Case kRepos[] = {Repo::canary1bV2};
  const FamilyNames::Required required = [](Repo, const std::optional<std::string>& variant) -> ModelNameSet {
    const auto precision = variant ? canaryPrecision(*variant) : std::nullopt;
    return requiredModels(precision.value_or(CanaryPrecision::int4));
  };
  return {kRepos, required};
}
}  // namespace Canary

namespace CohereTranscribe {
const ModelNameSet& requiredModels() {
  static const ModelNameSet set =
      makeNameSet({encoderCompiledFile, decoderCacheExternalV2CompiledFile, vocab});
  return set;
}
const ModelNameSet& requiredModelsLegacy() {
  static const ModelNameSet set = makeNameSet({encoderCompiledFile, decoderCacheExternalCompiledFile, vocab});
  return set;
}
FamilyNames familyNames() {
  static constexpr Repo::Case kRepos[] = {Repo::cohereTranscribeCoreml};
  return {kRepos, [](Repo, const std::optional<std::string>&) -> ModelNameSet { return requiredModels(); }};
}
}  // namespace CohereTranscribe

namespace ParaformerZh {
const ModelNameSet& requiredModels() {
  static const ModelNameSet set = makeNameSet(
      {preprocessorFile, encoderFile, encoderInt8File, cifAlphasFile, decoderFile, decoderInt8File});
  return set;
}
FamilyNames familyNames() {
  static constexpr Repo::Case kRepos[] = {Repo::paraformerLargeZh};
  return {kRepos, [](Repo, const std::optional<std::string>&) -> ModelNameSet { return requiredModels(); }};
}
}  // namespace ParaformerZh

namespace VAD {
const ModelNameSet& requiredModels() {
  static const ModelNameSet set = makeNameSet({sileroVadFile});
  return set;
}
FamilyNames familyNames() {
  static constexpr Repo::Case kRepos[] = {Repo::vad};
  return {kRepos, [](Repo, const std::optional<std::string>&) -> ModelNameSet { return requiredModels(); }};
}
}  // namespace VAD

namespace FsmnVad {
const ModelNameSet& requiredModels() {
  static const ModelNameSet set = makeNameSet({preprocessorFile, scorerFile});
  return set;
}
FamilyNames familyNames() {
  static constexpr Repo::Case kRepos[] = {Repo::fsmnVad};
  return {kRepos, [](Repo, const std::optional<std::string>&) -> ModelNameSet { return requiredModels(); }};
}
}  // namespace FsmnVad

namespace NemotronMultilingualStreaming {
FamilyNames familyNames() {
  static constexpr Repo::Case kRepos[] = {Repo::nemotronMultilingual};
  return {
      kRepos, [](Repo, const std::optional<std::string>&) -> ModelNameSet {
        return makeNameSet({preprocessorFile, encoderFile, decoderFile, jointFile, "decoder_joint.mlmodelc",
                            "decoder_joint_noencproj.mlmodelc", "joint_noencproj_batched.mlmodelc"});
      }};
}
}  // namespace NemotronMultilingualStreaming

}  // namespace rivulet::ModelNames
