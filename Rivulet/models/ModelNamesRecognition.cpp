/*
 * Builds the sets of file names that speech-recognition repositories must hold. Sets that depend
 * on no choice are static locals handed out by reference; those that follow a precision or variant
 * are built anew and returned by value. Where variant text selects a precision, absent or
 * unrecognised text falls back to a default instead of failing.
 */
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
  // These two repositories return before the variant is looked at, so variant text has no effect
  // on them.
  if (repo == Repo::parakeetV2) return requiredModels();
  if (repo == Repo::parakeetTdtCtc110m) return requiredModelsFused();
  const auto precision = variant ? parakeetEncoderPrecision(*variant) : std::nullopt;
  return requiredModelsV3(precision.value_or(ParakeetEncoderPrecision::int8));
}
}  // namespace ASR

namespace ParakeetUnified {
// With int8 and the suffix "70_13_13" this gives
// "parakeet_unified_encoder_streaming_70_13_13_int8.mlmodelc", the same text as
// streamingEncoderInt8File; any other precision drops "_int8".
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
  // rfind limited to position 0 can match only at the start, which makes it a prefix test.
  if (variant && variant->rfind("offline", 0) == 0) {
    // The size test comes first because size() - 4 is unsigned and would wrap for a shorter text.
    // "offline-fp16" selects fp16, while plain "offline" selects int8.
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
  // An empty optional compares unequal to any text, so a missing precision reaches the last return
  // without a test of its own.
  if (precision == "int8") return makeNameSet({preprocessorFile, encoderInt8File});
  if (precision == "fp32") return makeNameSet({preprocessorFile, encoderFp32File});
  return makeNameSet({preprocessorFile, encoderFile});
}
}  // namespace SenseVoice

namespace Canary {
PrecisionFiles precisionFiles(CanaryPrecision precision) {
  switch (precision) {
    case CanaryPrecision::fp16:
      return {encoderFile, decoderFile};
    case CanaryPrecision::int8:
      return {encoderInt8File, decoderInt8File};
    // int4 shares the return after the switch, which also gives a value outside the enumerators a
    // defined result.
    case CanaryPrecision::int4:
      break;
  }
  return {encoderInt4File, decoderInt4File};
}
ModelNameSet requiredModels(CanaryPrecision precision) {
  const PrecisionFiles chosen = precisionFiles(precision);
  return makeNameSet({preprocessorFile, projectionFile, chosen.encoder, chosen.decoder, vocabularyFile});
}
ModelNameSet requiredNames(Repo, const std::optional<std::string>& variant) {
  const auto precision = variant ? canaryPrecision(*variant) : std::nullopt;
  return requiredModels(precision.value_or(CanaryPrecision::int4));
}
}  // namespace Canary

namespace CohereTranscribe {
// Differs from the family's fixed set in the decoder alone: this one names the file without the v2
// suffix. The family's `names` constant doesn't use it.
const ModelNameSet& requiredModelsLegacy() {
  static const ModelNameSet set = makeNameSet({encoderCompiledFile, decoderCacheExternalCompiledFile, vocab});
  return set;
}
}  // namespace CohereTranscribe

}  // namespace rivulet::ModelNames
