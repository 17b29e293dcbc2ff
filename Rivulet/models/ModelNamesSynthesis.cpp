/*
 * Assembles, for the speech-synthesis families, the sets of file names that a repository, variant,
 * precision or placement calls for. Sets that depend on nothing are built once in function-local
 * statics on first use and returned by reference; sets that depend on an argument are built or
 * copied per call and returned by value. The lookups taking a repository or variant pick among
 * these sets, mostly falling back to the base set when the variant is absent or unknown. Names are
 * only composed here: nothing checks that a file exists.
 */
#include "Rivulet/models/ModelNamesSynthesis.hpp"

#include <cstdlib>

#include "Rivulet/models/BrindleConstants.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::ModelNames {

namespace ReridaVOR {
std::string_view flowlmStepFileFor(ReridaVorPrecision precision) {
  return precision == ReridaVorPrecision::fp16 ? flowlmStepFile : flowlmStepV2File;
}

const ModelNameSet& requiredModels() {
  // Initialized on the first call, which C++ makes thread-safe, so the returned reference stays
  // valid for later callers.
  static const ModelNameSet set = requiredModels(ReridaVorPrecision::fp16, ReridaVorModelPlacement::gpu);
  return set;
}

// Precision matters only for the gpu placement; ane and aneState give the same set for fp16 and
// int8.
ModelNameSet requiredModels(ReridaVorPrecision precision, ReridaVorModelPlacement placement) {
  switch (placement) {
    case ReridaVorModelPlacement::gpu:
      return makeNameSet({condPrefillFile, flowlmStepFileFor(precision), flowDecoderFusedFile,
                          mimiDecoderFile, constantsBinDir});
    case ReridaVorModelPlacement::ane:
      return makeNameSet(
          {condPrefillAneFile, flowlmStepAneFile, flowDecoderFusedFile, mimiDecoderFile, constantsBinDir});
    case ReridaVorModelPlacement::aneState:
      // The single state model stands where the other placements list separate prefill, step and
      // flow decoder files.
      return makeNameSet({pocketStateFile, mimiDecoderFile, constantsBinDir});
  }
  // Reached only when the value matches no enumerator; the caller then gets an empty set.
  return {};
}
}  // namespace ReridaVOR

namespace StyleTTS2 {
const ModelNameSet& requiredModels() {
  static const ModelNameSet set =
      makeNameSet({textEncoderFile, bertFile, refEncoderFile, fusedDiffusionSamplerFile,
                   durationPredictorFile, fusedF0nHarSourceFile, decoderPreFile, decoderUpsampleFile});
  return set;
}

const ModelNameSet& allModels() {
  static const ModelNameSet set =
      makeNameSet({bertT64File, bertT128File, bertT256File, fusedDiffusionSamplerT64File,
                   fusedDiffusionSamplerT128File, fusedDiffusionSamplerT256File});
  return set;
}

// Matches exactly, with no rounding up to the next bucket: 100 gives an empty set, not the files
// of 128.
ModelNameSet bucketModels(int t) {
  switch (t) {
    case 64:
      return makeNameSet({bertT64File, fusedDiffusionSamplerT64File});
    case 128:
      return makeNameSet({bertT128File, fusedDiffusionSamplerT128File});
    case 256:
      return makeNameSet({bertT256File, fusedDiffusionSamplerT256File});
    default:
      return {};
  }
}
// An absent variant compares unequal to each literal, so it needs no test of its own and ends at
// the base set, as does an unknown text such as "t512".
ModelNameSet requiredNames(Repo, const std::optional<std::string>& variant) {
  if (variant == "all") return allModels();
  if (variant == "t64") return bucketModels(64);
  if (variant == "t128") return bucketModels(128);
  if (variant == "t256") return bucketModels(256);
  return requiredModels();
}
}  // namespace StyleTTS2

namespace Supertonic3 {
const ModelNameSet& requiredModels() {
  static const ModelNameSet set =
      makeNameSet({textEncoderFile, durationPredictorFile, vectorEstimatorFile, vocoderFile});
  return set;
}

// Only the two companion files. The overload that takes a variant returns the models as well, so
// the two calls are not interchangeable.
const ModelNameSet& requiredFiles() { return companionFiles(); }

// Leaves out the vector estimator, the one model whose file depends on the variant.
const ModelNameSet& sharedModelFiles() {
  static const ModelNameSet set = makeNameSet({textEncoderFile, durationPredictorFile, vocoderFile});
  return set;
}

const ModelNameSet& companionFiles() {
  static const ModelNameSet set = makeNameSet({configFile, unicodeIndexerFile});
  return set;
}

std::string vectorEstimatorName(const std::optional<std::string>& precisionSuffix,
                                std::optional<int> bucket) {
  std::string name(vectorEstimator);
  // The bucket goes before the suffix: bucket 256 with suffix "int8" appends "_L256_int8".
  if (bucket) name += "_L" + std::to_string(*bucket);
  if (precisionSuffix) name += "_" + *precisionSuffix;
  return name;
}

std::string vectorEstimatorFileFor(const std::optional<std::string>& precisionSuffix,
                                   std::optional<int> bucket) {
  const std::string file = vectorEstimatorName(precisionSuffix, bucket) + ".mlmodelc";
  // Only the plain estimator sits at the top level; a suffix or a bucket alone is enough to move
  // the file into the variants folder.
  if (!precisionSuffix && !bucket) return file;
  return std::string(variantsSubdir) + "/" + file;
}

ModelNameSet requiredFiles(const std::optional<std::string>& veVariant) {
  // A copy, so the inserts below leave the shared static set unchanged.
  ModelNameSet set = sharedModelFiles();
  set.insert(companionFiles().begin(), companionFiles().end());
  // rfind with position 0 tests the prefix only. Both prefixes have four characters, hence
  // substr(4): "ane-int8" leaves "int8" and adds one file each for buckets 128, 256 and 512.
  if (veVariant && veVariant->rfind("dyn-", 0) == 0) {
    set.insert(vectorEstimatorFileFor(veVariant->substr(4), std::nullopt));
  } else if (veVariant && veVariant->rfind("ane-", 0) == 0) {
    for (int bucket : aneBuckets) set.insert(vectorEstimatorFileFor(veVariant->substr(4), bucket));
  } else {
    set.emplace(vectorEstimatorFile);
  }
  return set;
}
}  // namespace Supertonic3

namespace Brindle {
std::string synthesizerFile(int frames) { return "synthesizer_f" + std::to_string(frames) + ".mlmodelc"; }

const ModelNameSet& requiredModels() {
  // The lambda runs once, so the names are composed from the frame buckets a single time.
  static const ModelNameSet set = [] {
    ModelNameSet names;
    for (int frames : BrindleConstants::frameBuckets) names.insert(synthesizerFile(frames));
    names.emplace(encoderFile);
    return names;
  }();
  return set;
}
}  // namespace Brindle

namespace LuxTts {
std::optional<std::string> variantOverride() {
  const char* value = std::getenv("RIVULET_LUXTTS_VARIANT");
  if (!value) return std::nullopt;
  // " ANE " becomes "ane" and is accepted; a blank or unknown value matches neither name and is
  // ignored without an error.
  const std::string normalized = platform::unicode::toLower(platform::unicode::trimWhitespace(value));
  if (normalized == gpuVariant || normalized == aneVariant) return normalized;
  return std::nullopt;
}

std::string defaultVariant() { return variantOverride().value_or(std::string(gpuVariant)); }

// Each variant has its own folder, so "ane" gives "ane/" and the contract's file name. The variant
// is not checked.
std::string textEncoderFile(std::string_view variant) {
  return std::string(variant) + "/" + std::string(platform::contract::luxtts::textEncoder);
}

std::string fmDecoderFile(std::string_view variant) {
  return std::string(variant) + "/" + std::string(platform::contract::luxtts::fmDecoder);
}

ModelNameSet requiredFiles(const std::optional<std::string>& variant) {
  // A given variant wins over the environment and is used as written, without the trimming and
  // lowercasing the override gets. The set is not cached, because the override may differ between
  // calls.
  const std::string chosen = variant ? *variant : defaultVariant();
  ModelNameSet set = makeNameSet({vocoder282File, vocoder555File, tokensFile, configFile});
  set.insert(textEncoderFile(chosen));
  set.insert(fmDecoderFile(chosen));
  return set;
}
}  // namespace LuxTts

namespace KokoroAne {
const ModelNameSet& requiredCoreMLModels() {
  static const ModelNameSet set = makeNameSet({albert, postAlbert, alignment, prosody, noise, vocoder, tail});
  return set;
}

namespace {
// Copies the seven stage files and adds a language's own files, so the three language sets share
// the same stages.
ModelNameSet withStages(std::initializer_list<std::string_view> extra) {
  ModelNameSet set = requiredCoreMLModels();
  for (auto name : extra) set.emplace(name);
  return set;
}
}  // namespace

const ModelNameSet& requiredModels() {
  static const ModelNameSet set = withStages({vocab, defaultVoiceFile});
  return set;
}

const ModelNameSet& requiredModelsZh() {
  // Only the Chinese set adds a third file, the g2pw model, to the vocabulary and voice.
  static const ModelNameSet set = withStages({vocab, defaultVoiceFileZh, g2pwModelZh});
  return set;
}

const ModelNameSet& requiredModelsJa() {
  static const ModelNameSet set = withStages({vocab, defaultVoiceFileJa});
  return set;
}
ModelNameSet requiredNames(Repo repo, const std::optional<std::string>&) {
  if (repo == Repo::kokoroAneZh) return requiredModelsZh();
  if (repo == Repo::kokoroAneJa) return requiredModelsJa();
  // Any repository other than the Chinese and Japanese ones gets the default set.
  return requiredModels();
}
}  // namespace KokoroAne

}  // namespace rivulet::ModelNames
