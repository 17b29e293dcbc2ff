// Model file names of the speech-synthesis engines and their grapheme-to-phoneme models,
// under the same conventions as ModelNamesRecognition.hpp.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "Rivulet/models/CompiledModelName.hpp"
#include "Rivulet/models/ContractNames.hpp"
#include "Rivulet/models/FixedFamily.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/models/ReridaVorOptions.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::ModelNames {

namespace ReridaVOR {
RIVULET_COMPILED_FOLDERS((condStep, "cond_step.mlmodelc"), (condPrefill, "cond_prefill.mlmodelc"),
                         (flowlmStep, "flowlm_step.mlmodelc"), (flowlmStepV2, "flowlm_stepv2.mlmodelc"),
                         (flowDecoder, "flow_decoder.mlmodelc"),
                         (flowDecoderFused, "flow_decoder_fused.mlmodelc"),
                         (flowlmStepAne, "flowlm_step_ane.mlmodelc"),
                         (condPrefillAne, "cond_prefill_ane.mlmodelc"),
                         (pocketState, "pocket_state.mlmodelc"), (mimiDecoder, "mimi_decoder.mlmodelc"),
                         (mimiEncoder, "mimi_encoderv2.mlmodelc"),
                         (mimiEncoderV3, "mimi_encoderv3.mlmodelc"));
inline constexpr std::string_view constantsBinDir = "constants_bin";  // a folder of constant tensors
inline constexpr std::string_view speakerProjWeightFile = "speaker_proj_weight.bin";
inline constexpr std::string_view encoderRecoverPinvFile = "encoder_recover_pinv.bin";

// Functions of the stateful model.
namespace StateFunction {
inline constexpr std::string_view writeState = "write_state";
inline constexpr std::string_view prefill = "prefill";
inline constexpr std::string_view generate = "generate";
}  // namespace StateFunction

// "flowlm_step.mlmodelc" for fp16, "flowlm_stepv2.mlmodelc" for int8.
std::string_view flowlmStepFileFor(ReridaVorPrecision precision);
// The gpu placement at fp16.
const ModelNameSet& requiredModels();
ModelNameSet requiredModels(ReridaVorPrecision precision,
                            ReridaVorModelPlacement placement = ReridaVorModelPlacement::gpu);
inline constexpr Repo repos[] = {Repo::reridaVor};
// Its part of the required-names lookup.
inline constexpr FamilyNames names = oneSetFamilyNames<repos, requiredModels>();
}  // namespace ReridaVOR

namespace StyleTTS2 {
namespace written = platform::contract::styletts2;
RIVULET_COMPILED_MODELS(written, textEncoder, bert, refEncoder, durationPredictor, decoderPre,
                        decoderUpsample);
RIVULET_COMPILED_MODEL(fusedDiffusionSampler, fusedDiffusionSamplerFile, written::sampler);
RIVULET_COMPILED_MODEL(fusedF0nHarSource, fusedF0nHarSourceFile, written::f0nHarSource);
inline constexpr std::string_view bertT64File = written::bertBuckets[0];
inline constexpr std::string_view bertT128File = written::bertBuckets[1];
inline constexpr std::string_view bertT256File = written::bertBuckets[2];
inline constexpr std::string_view fusedDiffusionSamplerT64File = written::samplerBuckets[0];
inline constexpr std::string_view fusedDiffusionSamplerT128File = written::samplerBuckets[1];
inline constexpr std::string_view fusedDiffusionSamplerT256File = written::samplerBuckets[2];
// The eight base files, no bucketed one.
const ModelNameSet& requiredModels();
// The six bucketed files only.
const ModelNameSet& allModels();
// The bert and sampler files of bucket 64, 128 or 256; empty for any other number.
ModelNameSet bucketModels(int t);
inline constexpr Repo repos[] = {Repo::styletts2};
// allModels() for "all", the bucket of "t64", "t128" or "t256", else requiredModels().
ModelNameSet requiredNames(Repo repo, const std::optional<std::string>& variant);
// Its part of the required-names lookup.
inline constexpr FamilyNames names = {repos, &requiredNames};
}  // namespace StyleTTS2

namespace Supertonic3 {
namespace contract = platform::contract::supertonic;
RIVULET_COMPILED_MODELS(contract, textEncoder, durationPredictor, vocoder);
inline constexpr std::string_view vectorEstimator = contract::vectorEstimatorPrefix;
inline constexpr std::string_view vectorEstimatorFile = contract::vectorEstimator;
inline constexpr std::string_view configFile = contract::config;
inline constexpr std::string_view unicodeIndexerFile = contract::unicodeIndexer;
inline constexpr std::string_view variantsSubdir = contract::vectorEstimatorVariants;
inline constexpr std::array<int, 3> aneBuckets = {128, 256, 512};
const ModelNameSet& requiredModels();
const ModelNameSet& requiredFiles();
const ModelNameSet& sharedModelFiles();
const ModelNameSet& companionFiles();
// "VectorEstimator", then "_L" + bucket, then "_" + suffix, for those given.
std::string vectorEstimatorName(const std::optional<std::string>& precisionSuffix, std::optional<int> bucket);
// The name + ".mlmodelc", inside "VectorEstimatorVariants/" unless both are absent.
std::string vectorEstimatorFileFor(const std::optional<std::string>& precisionSuffix,
                                   std::optional<int> bucket);
// Shared models and companion files plus the vector estimator(s) of "dyn-<q>", "ane-<q>"
// (three buckets) or, for anything else, the plain one.
ModelNameSet requiredFiles(const std::optional<std::string>& veVariant);
inline constexpr Repo repos[] = {Repo::supertonic3};
// Its part of the required-names lookup.
inline constexpr FamilyNames names = variantFamilyNames<repos, requiredFiles>();
}  // namespace Supertonic3

// The micro and nano Brindle models share these names.
namespace Brindle {
inline constexpr std::string_view encoderFile = "encoder.mlmodelc";
// "synthesizer_f" + frames + ".mlmodelc".
std::string synthesizerFile(int frames);
// One synthesizer per frame bucket, plus the encoder.
const ModelNameSet& requiredModels();
inline constexpr Repo repos[] = {Repo::brindleMicro, Repo::brindleNano};
// Its part of the required-names lookup.
inline constexpr FamilyNames names = oneSetFamilyNames<repos, requiredModels>();
}  // namespace Brindle

namespace LuxTts {
inline constexpr std::string_view gpuVariant = "gpu";
inline constexpr std::string_view aneVariant = "ane";
inline constexpr std::string_view tokensFile = platform::contract::luxtts::tokens;
inline constexpr std::string_view configFile = platform::contract::luxtts::config;
inline constexpr std::string_view vocoder282File = "vocoder/Vocoder282.mlmodelc";
inline constexpr std::string_view vocoder555File = "vocoder/Vocoder555.mlmodelc";
// "gpu" or "ane" forced by RIVULET_LUXTTS_VARIANT (trimmed, any letter case), read anew
// at every call; nullopt otherwise.
std::optional<std::string> variantOverride();
// The override, else "gpu".
std::string defaultVariant();
std::string textEncoderFile(std::string_view variant);
std::string fmDecoderFile(std::string_view variant);
// The variant's text encoder and decoder, both vocoders, tokens and config; the variant
// is the given one, else the override, else "gpu".
ModelNameSet requiredFiles(const std::optional<std::string>& variant);
inline constexpr Repo repos[] = {Repo::luxtts};
// Its part of the required-names lookup.
inline constexpr FamilyNames names = variantFamilyNames<repos, requiredFiles>();
}  // namespace LuxTts

// English grapheme-to-phoneme.
namespace G2P {
RIVULET_COMPILED_FOLDERS((encoder, "G2PEncoder.mlmodelc"), (decoder, "G2PDecoder.mlmodelc"));
inline constexpr std::string_view vocabularyFile = "g2p_vocab.json";
inline constexpr std::string_view vocabulary = "g2p_vocab";
inline constexpr FixedFamily family{{Repo::kokoro}, {encoderFile, decoderFile, vocabularyFile}};
inline const ModelNameSet& requiredModels() { return fixedNameSet<family>(); }
// Its part of the required-names lookup.
inline constexpr FamilyNames names = fixedFamilyNames<family>();
}  // namespace G2P

namespace MultilingualG2P {
RIVULET_COMPILED_FOLDERS((encoder, "MultilingualG2PEncoder.mlmodelc"),
                         (decoder, "MultilingualG2PDecoder.mlmodelc"));
inline constexpr FixedFamily family{{Repo::multilingualG2p}, {encoderFile, decoderFile}};
inline const ModelNameSet& requiredModels() { return fixedNameSet<family>(); }
// Its part of the required-names lookup.
inline constexpr FamilyNames names = fixedFamilyNames<family>();
}  // namespace MultilingualG2P

// Kokoro split into Neural-Engine stages; the stage constants are file names.
namespace KokoroAne {
RIVULET_CONTRACT_NAMES(platform::contract::kokoro, albert, postAlbert, alignment, prosody, noise, vocoder,
                       tail);
inline constexpr std::string_view vocab = platform::contract::kokoro::vocabulary;
inline constexpr std::string_view defaultVoiceFile = "af_heart.bin";
inline constexpr std::string_view defaultVoiceFileZh = "voices/zf_001.bin";
inline constexpr std::string_view defaultVoiceFileJa = "voices/jf_alpha.bin";
inline constexpr std::string_view g2pwModelZh = "g2pw/g2pw.mlmodelc";
const ModelNameSet& requiredCoreMLModels();
const ModelNameSet& requiredModels();
const ModelNameSet& requiredModelsZh();
const ModelNameSet& requiredModelsJa();
inline constexpr Repo repos[] = {Repo::kokoroAne, Repo::kokoroAneZh, Repo::kokoroAneJa};
// The repository's set, whatever the variant.
ModelNameSet requiredNames(Repo repo, const std::optional<std::string>& variant);
// Its part of the required-names lookup.
inline constexpr FamilyNames names = {repos, &requiredNames};
}  // namespace KokoroAne

namespace NeuTts {
inline constexpr std::string_view prefillFile = platform::contract::neutts::prefill;
inline constexpr std::string_view decodeFile = platform::contract::neutts::decode;
inline constexpr std::string_view codecFile = platform::contract::neutts::codec;
inline constexpr std::string_view tokenizerFile = platform::contract::neutts::tokenizer;
// The three compiled models; the tokenizer is not in the set.
inline constexpr FixedFamily family{{Repo::neuTts}, {prefillFile, decodeFile, codecFile}};
inline const ModelNameSet& requiredModels() { return fixedNameSet<family>(); }
// Its part of the required-names lookup.
inline constexpr FamilyNames names = fixedFamilyNames<family>();
}  // namespace NeuTts

}  // namespace rivulet::ModelNames
