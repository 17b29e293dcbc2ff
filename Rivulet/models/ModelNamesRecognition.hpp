// Model file names of the speech-recognition and voice-activity families. A model name is a
// model's base name; a "File" or "Path" constant is a name as it lies in a repository folder
// (compiled models end in ".mlmodelc" and are folders; each is declared once, with its model
// name, by the macros of CompiledModelName.hpp). Static sets are built once, safely from any
// thread; functions taking a precision or variant build a fresh set per call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Rivulet/models/CanaryPrecision.hpp"
#include "Rivulet/models/CompiledModelName.hpp"
#include "Rivulet/models/FixedFamily.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/ParakeetEncoderPrecision.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/models/UnifiedEncoderPrecision.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::ModelNames {

// Parakeet token-and-duration transducer.
namespace ASR {
RIVULET_COMPILED_MODELS(platform::contract::parakeet, preprocessor, encoder, decoder, joint);
RIVULET_COMPILED_MODEL(ctcHead, ctcHeadFile, "CtcHead.mlmodelc");
inline constexpr std::string_view encoderV2File = "Encoder_v2.mlmodelc";
inline constexpr std::string_view encoderInt4File = "EncoderInt4.mlmodelc";
inline constexpr std::string_view jointV3File = platform::contract::parakeet::jointV3;
inline constexpr std::string_view vocabularyFile = platform::contract::parakeet::vocabulary;
const ModelNameSet& requiredModels();
// The encoder folded into the preprocessor.
const ModelNameSet& requiredModelsFused();
// Preprocessor, the precision's encoder, Decoder and "JointDecisionv3.mlmodelc".
ModelNameSet requiredModelsV3(ParakeetEncoderPrecision precision);
// "parakeet_vocab.json" for every repository.
std::string vocabulary(Repo repo);
inline constexpr Repo repos[] = {Repo::parakeetV3, Repo::parakeetV2, Repo::parakeetTdtCtc110m};
// v2 and the fused 110m each need their one set; v3 the variant's encoder precision (int8 when
// none or unknown).
ModelNameSet requiredNames(Repo repo, const std::optional<std::string>& variant);
// Its part of the required-names lookup.
inline constexpr FamilyNames names = {repos, &requiredNames};
}  // namespace ASR

// CTC models for vocabulary boosting.
namespace CTC {
RIVULET_COMPILED_MODEL(melSpectrogram, melSpectrogramPath, platform::contract::ctc::melSpectrogram);
RIVULET_COMPILED_MODEL(audioEncoder, audioEncoderPath, platform::contract::ctc::audioEncoder);
inline constexpr std::string_view vocabularyPath = platform::contract::ctc::vocabulary;
inline constexpr std::string_view tokenizerPath = platform::contract::ctc::tokenizer;
inline constexpr FixedFamily family{{Repo::parakeetCtc110m, Repo::parakeetCtc06b},
                                    {melSpectrogramPath, audioEncoderPath}};
inline const ModelNameSet& requiredModels() { return fixedNameSet<family>(); }
// Its part of the required-names lookup.
inline constexpr FamilyNames names = fixedFamilyNames<family>();
}  // namespace CTC

// Japanese Parakeet.
namespace TDTJa {
RIVULET_COMPILED_FOLDERS((preprocessor, "Preprocessor.mlmodelc"), (encoder, "Encoder.mlmodelc"),
                         (decoder, "Decoderv2.mlmodelc"), (joint, "Jointerv2.mlmodelc"));
inline constexpr std::string_view vocabularyFile = "vocab.json";
inline constexpr FixedFamily family{{Repo::parakeetJa},
                                    {preprocessorFile, encoderFile, decoderFile, jointFile}};
inline const ModelNameSet& requiredModels() { return fixedNameSet<family>(); }
// Its part of the required-names lookup.
inline constexpr FamilyNames names = fixedFamilyNames<family>();
}  // namespace TDTJa

// End-of-utterance streaming model (the same names in each chunk-size folder).
namespace ParakeetEOU {
RIVULET_COMPILED_MODELS(platform::contract::streaming::eou, encoder, decoder, joint);
inline constexpr std::string_view vocab = platform::contract::streaming::eou::vocabulary;
inline constexpr FixedFamily family{{Repo::parakeetEou160, Repo::parakeetEou320, Repo::parakeetEou1280},
                                    {encoderFile, decoderFile, jointFile, vocab}};
inline const ModelNameSet& requiredModels() { return fixedNameSet<family>(); }
// Its part of the required-names lookup.
inline constexpr FamilyNames names = fixedFamilyNames<family>();
}  // namespace ParakeetEOU

// English cache-aware streaming model.
namespace NemotronStreaming {
RIVULET_COMPILED_MODEL(preprocessor, preprocessorFile, "preprocessor.mlmodelc");
RIVULET_COMPILED_MODEL(encoder, encoderFile, "encoder.mlmodelc");
RIVULET_COMPILED_MODELS(platform::contract::streaming::nemotron, decoder, joint);
inline constexpr std::string_view tokenizer = platform::contract::streaming::nemotron::tokenizer;
inline constexpr std::string_view metadata = platform::contract::streaming::nemotron::metadata;
inline constexpr std::string_view encoderInt8File = platform::contract::streaming::nemotron::encoder;
inline constexpr std::string_view decoderJointFile = platform::contract::streaming::nemotron::decoderJoint;
// Names the int8 encoder in its sub-folder, not `encoderFile`.
inline constexpr FixedFamily family{
    {Repo::nemotronStreaming2240, Repo::nemotronStreaming1120, Repo::nemotronStreaming560},
    {preprocessorFile, encoderInt8File, decoderFile, jointFile, decoderJointFile, tokenizer, metadata}};
inline const ModelNameSet& requiredModels() { return fixedNameSet<family>(); }
// Its part of the required-names lookup.
inline constexpr FamilyNames names = fixedFamilyNames<family>();
}  // namespace NemotronStreaming

// Unified streaming and offline model.
namespace ParakeetUnified {
inline constexpr std::string_view streamingEncoderInt8File =
    "parakeet_unified_encoder_streaming_70_13_13_int8.mlmodelc";
inline constexpr std::string_view streamingEncoderFp16File =
    "parakeet_unified_encoder_streaming_70_13_13.mlmodelc";
inline constexpr std::string_view offlineEncoderInt8File = "parakeet_unified_encoder_int8.mlmodelc";
inline constexpr std::string_view offlineEncoderFp16File = "parakeet_unified_encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "parakeet_unified_decoder.mlmodelc";
inline constexpr std::string_view jointDecisionFile = "parakeet_unified_joint_decision_single_step.mlmodelc";
inline constexpr std::string_view vocab = "vocab.json";
inline constexpr std::string_view metadata = "metadata.json";
std::string streamingEncoderFile(UnifiedEncoderPrecision precision, std::string_view contextSuffix);
std::string offlineEncoderFile(UnifiedEncoderPrecision precision);
// Decoder, joint, vocabulary and metadata; plus one offline encoder for a variant that
// begins with "offline" (fp16 when it ends with "fp16").
ModelNameSet requiredModels(const std::optional<std::string>& variant);
inline constexpr Repo repos[] = {Repo::parakeetUnified};
// Its part of the required-names lookup.
inline constexpr FamilyNames names = variantFamilyNames<repos, requiredModels>();
}  // namespace ParakeetUnified

// Multilingual streaming model (no required set of its own).
namespace NemotronMultilingualStreaming {
RIVULET_COMPILED_FOLDERS((preprocessor, "preprocessor.mlmodelc"), (encoder, "encoder.mlmodelc"),
                         (decoder, "decoder.mlmodelc"), (joint, "joint.mlmodelc"));
inline constexpr std::string_view tokenizer = "tokenizer.json";
inline constexpr std::string_view metadata = "metadata.json";
inline constexpr std::string_view preprocessorPackage = "preprocessor.mlpackage";
inline constexpr std::string_view encoderPackage = "encoder.mlpackage";
inline constexpr std::string_view decoderPackage = "decoder.mlpackage";
inline constexpr std::string_view jointPackage = "joint.mlpackage";
inline constexpr FixedFamily family{
    {Repo::nemotronMultilingual},
    {preprocessorFile, encoderFile, decoderFile, jointFile, "decoder_joint.mlmodelc",
     "decoder_joint_noencproj.mlmodelc", "joint_noencproj_batched.mlmodelc"}};
// Its part of the required-names lookup.
inline constexpr FamilyNames names = fixedFamilyNames<family>();
}  // namespace NemotronMultilingualStreaming

namespace SenseVoice {
namespace files = platform::contract::senseVoice;
RIVULET_COMPILED_MODELS(files, preprocessor, encoder, encoderInt8, encoderFp32);
inline constexpr std::string_view vocabularyFile = files::vocabulary;
const ModelNameSet& requiredModels();
// The preprocessor and the encoder of "int8" or "fp32" (exact text), else the plain one.
ModelNameSet requiredModels(const std::optional<std::string>& precision);
inline constexpr Repo repos[] = {Repo::senseVoiceSmall};
// Its part of the required-names lookup.
inline constexpr FamilyNames names = variantFamilyNames<repos, requiredModels>();
}  // namespace SenseVoice

namespace Canary {
namespace files = platform::contract::canary;
RIVULET_COMPILED_MODELS(files, preprocessor, projection, encoder, encoderInt4, encoderInt8, decoder,
                        decoderInt4, decoderInt8);
inline constexpr std::string_view vocabularyFile = files::vocabulary;
struct PrecisionFiles {
  std::string_view encoder;
  std::string_view decoder;
};
// The precision's encoder and decoder files: fp16 the plain ones, int8 and int4 their own.
PrecisionFiles precisionFiles(CanaryPrecision precision);
// Preprocessor, projection, the precision's encoder and decoder, vocabulary.
ModelNameSet requiredModels(CanaryPrecision precision);
inline constexpr Repo repos[] = {Repo::canary1bV2};
// The variant's precision (int4 when none or unknown).
ModelNameSet requiredNames(Repo repo, const std::optional<std::string>& variant);
// Its part of the required-names lookup.
inline constexpr FamilyNames names = {repos, &requiredNames};
}  // namespace Canary

namespace CohereTranscribe {
RIVULET_COMPILED_MODEL(encoder, encoderCompiledFile, "cohere_encoder.mlmodelc");
RIVULET_COMPILED_MODEL(decoderCacheExternal, decoderCacheExternalCompiledFile,
                       "cohere_decoder_cache_external.mlmodelc");
RIVULET_COMPILED_MODEL(decoderCacheExternalV2, decoderCacheExternalV2CompiledFile,
                       "cohere_decoder_cache_external_v2.mlmodelc");
inline constexpr std::string_view vocab = "vocab.json";
inline constexpr FixedFamily family{{Repo::cohereTranscribeCoreml},
                                    {encoderCompiledFile, decoderCacheExternalV2CompiledFile, vocab}};
inline const ModelNameSet& requiredModels() { return fixedNameSet<family>(); }
const ModelNameSet& requiredModelsLegacy();
// Its part of the required-names lookup.
inline constexpr FamilyNames names = fixedFamilyNames<family>();
}  // namespace CohereTranscribe

// Mandarin Paraformer.
namespace ParaformerZh {
namespace files = platform::contract::paraformer;
RIVULET_COMPILED_MODELS(files, preprocessor, encoder, encoderInt8, cifAlphas, decoder, decoderInt8);
inline constexpr std::string_view vocabularyFile = files::vocabulary;
// All six compiled models, both precisions of encoder and decoder.
inline constexpr FixedFamily family{
    {Repo::paraformerLargeZh},
    {preprocessorFile, encoderFile, encoderInt8File, cifAlphasFile, decoderFile, decoderInt8File}};
inline const ModelNameSet& requiredModels() { return fixedNameSet<family>(); }
// Its part of the required-names lookup.
inline constexpr FamilyNames names = fixedFamilyNames<family>();
}  // namespace ParaformerZh

// Silero voice activity.
namespace VAD {
RIVULET_COMPILED_MODEL(sileroVad, sileroVadFile, "silero-vad-unified-256ms-v6.2.1.mlmodelc");
inline constexpr FixedFamily family{{Repo::vad}, {sileroVadFile}};
inline const ModelNameSet& requiredModels() { return fixedNameSet<family>(); }
// Its part of the required-names lookup.
inline constexpr FamilyNames names = fixedFamilyNames<family>();
}  // namespace VAD

// FSMN voice activity.
namespace FsmnVad {
RIVULET_COMPILED_MODELS(platform::contract::fsmnVad, preprocessor, scorer);
inline constexpr FixedFamily family{{Repo::fsmnVad}, {preprocessorFile, scorerFile}};
inline const ModelNameSet& requiredModels() { return fixedNameSet<family>(); }
// Its part of the required-names lookup.
inline constexpr FamilyNames names = fixedFamilyNames<family>();
}  // namespace FsmnVad

}  // namespace rivulet::ModelNames
