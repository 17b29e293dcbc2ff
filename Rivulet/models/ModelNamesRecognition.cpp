#include "Rivulet/models/ModelNamesRecognition.hpp"

namespace rivulet::ModelNames {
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
ModelNameSet requiredNames(Repo repo, const std::optional<std::string>& variant) {
  if (repo == Repo::parakeetV2) return requiredModels();
  if (repo == Repo::parakeetTdtCtc110m) return requiredModelsFused();
  const auto precision = variant ? parakeetEncoderPrecision(*variant) : std::nullopt;
  return requiredModelsV3(precision.value_or(ParakeetEncoderPrecision::int8));
}
}  // namespace ASR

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
}  // namespace SenseVoice

namespace Canary {
ModelNameSet requiredModels(CanaryPrecision precision) {
  std::string_view encoderName = encoderInt4File;
  std::string_view decoderName = decoderInt4File;
  if (precision == CanaryPrecision::fp16) {
    encoderName = encoderFile;
    decoderName = decoderFile;
  } else if (precision == CanaryPrecision::int8) {
    encoderName = encoderInt8File;
    decoderName = decoderInt8File;
  }
  return makeNameSet({preprocessorFile, projectionFile, encoderName, decoderName, vocabularyFile});
}
ModelNameSet requiredNames(Repo, const std::optional<std::string>& variant) {
  const auto precision = variant ? canaryPrecision(*variant) : std::nullopt;
  return requiredModels(precision.value_or(CanaryPrecision::int4));
}
}  // namespace Canary

namespace CohereTranscribe {
const ModelNameSet& requiredModelsLegacy() {
  static const ModelNameSet set = makeNameSet({encoderCompiledFile, decoderCacheExternalCompiledFile, vocab});
  return set;
}
}  // namespace CohereTranscribe

}  // namespace rivulet::ModelNames
