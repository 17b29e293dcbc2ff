/*
 * Runs recognition from samples to text. loadModels yields the models and vocabulary that the
 * caller passes to each transcription. transcribeWindow does the shared work: mel features, one
 * encoder run, then the decoding that returns token ids. transcribe turns one window's tokens into
 * text directly, while transcribeLong merges the tokens of overlapping windows first and converts
 * them once at the end.
 */
#include "Rivulet/asr/cohere/CoherePipeline.hpp"

#include <algorithm>
#include <chrono>

#include "Rivulet/asr/PieceVocabularyFile.hpp"
#include "Rivulet/asr/cohere/CohereAsrError.hpp"
#include "Rivulet/asr/cohere/CohereTokenProcessing.hpp"
#include "Rivulet/asr/cohere/detail/CohereModelRuns.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"
#include "platform/core/Files.hpp"

namespace rivulet {
namespace {

// A full window of 560000 samples divided by the 160-sample hop. The extractor returns 3501 frames
// for it, and the cut drops the last, which is already zero.
constexpr int kFixedMelFrames = 3500;
// Must stay below maxSamples, because the difference, 80000 samples, is the stretch both
// neighbouring windows transcribe and the merge relies on.
constexpr std::size_t kWindowHopSamples = 480000;  // 30 s: windows overlap by 5 s
constexpr int kMergeWindowTokens = 32;
constexpr int kMergeMinMatch = 4;

const AppLogger& coherePipelineLogger() { return AppLogger::shared("CoherePipeline"); }

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Vocabulary loadVocabulary(const std::filesystem::path& vocabDir) {
  const std::filesystem::path path = vocabDir / std::string(ModelNames::CohereTranscribe::vocab);
  const auto text = platform::files::read(path);
  if (!text) throw CohereAsrError::modelNotFound("Cannot read " + path.string());
  auto vocabulary = PieceVocabularyFile::parse(*text, false);
  // An unreadable file and an unparsable one are both reported as modelNotFound; the message tells
  // them apart.
  if (!vocabulary) throw CohereAsrError::modelNotFound("Invalid vocab.json format");
  coherePipelineLogger().info("Loaded vocabulary with " + std::to_string(vocabulary->size()) + " tokens");
  return std::move(*vocabulary);
}

}  // namespace

// One window's result before any text is made, so that transcribeLong can still merge token lists.
struct CoherePipeline::WindowTokens {
  std::vector<std::int64_t> tokens;
  double encoderSeconds = 0;
  double decoderSeconds = 0;
};

std::string CoherePipeline::compiledFileName(DecoderVariant variant) {
  return std::string(variant == DecoderVariant::v2
                         ? ModelNames::CohereTranscribe::decoderCacheExternalV2CompiledFile
                         : ModelNames::CohereTranscribe::decoderCacheExternalCompiledFile);
}

std::string CoherePipeline::variantName(DecoderVariant variant) {
  return variant == DecoderVariant::v2 ? "v2" : "v1";
}

CoherePipeline::LoadedModels CoherePipeline::loadModels(const std::filesystem::path& encoderDir,
                                                        const std::filesystem::path& decoderDir,
                                                        const std::filesystem::path& vocabDir,
                                                        DecoderVariant decoderVariant,
                                                        platform::ComputeUnits computeUnits) {
  platform::ModelConfiguration configuration;
  configuration.computeUnits = computeUnits;
  const std::filesystem::path encoderPath =
      encoderDir / std::string(ModelNames::CohereTranscribe::encoderCompiledFile);
  const std::filesystem::path decoderPath = decoderDir / compiledFileName(decoderVariant);
  std::error_code error;
  // Checked before the encoder is loaded, so a wrong folder or variant fails early and the message
  // can name the variant. With the error_code overload a path that cannot be examined counts as
  // missing instead of throwing a filesystem error. The encoder has no such check; its absence
  // surfaces from Model::load.
  if (!std::filesystem::exists(decoderPath, error))
    throw CohereAsrError::modelNotFound("Decoder not found at " + decoderPath.string() +
                                        " (variant: " + variantName(decoderVariant) + ").");
  LoadedModels models;
  // Kept beside the decoder because transcribeWindow derives the self-attention mask's shape from
  // it; a mismatch would feed the model a mask of the wrong length.
  models.decoderVariant = decoderVariant;
  coherePipelineLogger().info("Loading encoder from " + encoderPath.string());
  models.encoder = platform::Model::load(encoderPath, configuration);
  coherePipelineLogger().info("Loading decoder from " + decoderPath.string());
  models.decoder = platform::Model::load(decoderPath, configuration);
  // Decoding passes the key/value caches in as inputs, so a decoder without them cannot be driven.
  // Failing here also keeps cacheType from falling back to float16 for such a model.
  if (!models.decoder->modelDescription().input("k_cache_0"))
    throw CohereAsrError::decodingFailed("Decoder at " + decoderPath.string() +
                                         " is not cache-external (missing k_cache_0).");
  models.vocabulary = loadVocabulary(vocabDir);
  return models;
}

CoherePipeline::CoherePipeline(std::shared_ptr<const CohereMelSpectrogram> mel) : mel_(std::move(mel)) {
  // Tests the member, since the parameter has already been moved from, and must precede the
  // config() call below.
  if (!mel_) throw CohereAsrError::invalidInput("No mel extractor given");
  const auto& config = mel_->config();
  // These three settings fix the row count and the frame rate on which kFixedMelFrames depends.
  // The window length, pre-emphasis and other settings are not checked.
  if (config.nMels != CohereAsrConfig::numMelBins || config.sampleRate != CohereAsrConfig::sampleRate ||
      config.hopLength != CohereAsrConfig::MelSpec::hopLength)
    throw CohereAsrError::invalidInput("The encoder takes 128 mel bins at 16 kHz with a 160-sample hop");
}

CoherePipeline::WindowTokens CoherePipeline::transcribeWindow(const std::vector<float>& audio,
                                                              const LoadedModels& models,
                                                              CohereAsrConfig::Language language,
                                                              int maxNewTokens, float repetitionPenalty,
                                                              int noRepeatNgram) const {
  if (!models.encoder || !models.decoder)
    throw CohereAsrError::invalidInput("Encoder and decoder must be loaded");
  // The cast comes before the minus because promptLength is unsigned: negated as it stands, it
  // would become a huge number and even 5 new tokens would be rejected. Exactly -10 is accepted.
  if (maxNewTokens < -static_cast<int>(CohereAsrConfig::Language::promptLength))
    throw CohereAsrError::invalidInput("maxNewTokens must be -10 or more");
  auto computed = mel_->compute(audio);
  // Normalisation has already happened in compute, so the cut does not change the remaining
  // values. When transcribe receives more than 35 s, the dropped frames still count towards each
  // row's mean and deviation.
  auto [mel, featureLength] =
      CohereMelSpectrogram::padOrTruncate(std::move(computed.mel), computed.validFrames, kFixedMelFrames);
  // Fewer than 160 samples give 0 valid frames, as 159 / 160 rounds down, so the encoder is not
  // run on padding alone.
  if (featureLength < 1) throw CohereAsrError::invalidInput("Audio too short to extract mel features");

  WindowTokens window;
  // A steady clock is unaffected by changes to the system time. The encoder and decoder are timed
  // separately, and mel extraction falls in neither figure.
  auto start = std::chrono::steady_clock::now();
  const auto encoding = detail::runCohereEncoder(*models.encoder, mel, featureLength);
  window.encoderSeconds = secondsSince(start);
  start = std::chrono::steady_clock::now();
  window.tokens =
      detail::decodeCohereCacheExternal(*models.decoder, encoding,
                                        {.language = language,
                                         .maxNewTokens = maxNewTokens,
                                         .repetitionPenalty = repetitionPenalty,
                                         .noRepeatNgram = noRepeatNgram,
                                         .useStaticSelfMask = usesStaticSelfMask(models.decoderVariant)});
  window.decoderSeconds = secondsSince(start);
  return window;
}

CoherePipeline::TranscriptionResult CoherePipeline::transcribe(const std::vector<float>& audio,
                                                               const LoadedModels& models,
                                                               CohereAsrConfig::Language language,
                                                               int maxNewTokens, float repetitionPenalty,
                                                               int noRepeatNgram) const {
  const auto start = std::chrono::steady_clock::now();
  WindowTokens window =
      transcribeWindow(audio, models, language, maxNewTokens, repetitionPenalty, noRepeatNgram);
  TranscriptionResult result;
  result.text = CohereTokenProcessing::convertTokensToText(window.tokens, models.vocabulary);
  // The move has to follow the conversion to text, which still reads the tokens. totalSeconds also
  // covers mel extraction and this conversion, so it exceeds the sum of the other two.
  result.tokenIds = std::move(window.tokens);
  result.encoderSeconds = window.encoderSeconds;
  result.decoderSeconds = window.decoderSeconds;
  result.totalSeconds = secondsSince(start);
  return result;
}

CoherePipeline::TranscriptionResult CoherePipeline::transcribeLong(const std::vector<float>& audio,
                                                                   const LoadedModels& models,
                                                                   CohereAsrConfig::Language language,
                                                                   int maxNewTokens, float repetitionPenalty,
                                                                   int noRepeatNgram) const {
  const std::size_t windowSamples = CohereAsrConfig::maxSamples;
  // Exactly 560000 samples still fit one window; the loop below therefore starts with at least two
  // windows to do.
  if (audio.size() <= windowSamples)
    return transcribe(audio, models, language, maxNewTokens, repetitionPenalty, noRepeatNgram);
  const auto start = std::chrono::steady_clock::now();
  TranscriptionResult result;
  // For 1000000 samples the windows are 0 to 560000 and 480000 to 1000000. A further window starts
  // only if the previous one ended before the audio did, so it holds more than 80000 samples and
  // cannot be too short for a mel frame.
  for (std::size_t begin = 0;; begin += kWindowHopSamples) {
    const std::size_t end = std::min(audio.size(), begin + windowSamples);
    // Each window is copied out and normalised on its own, so the same audio can yield slightly
    // different features in two neighbouring windows.
    const std::vector<float> samples(audio.begin() + static_cast<std::ptrdiff_t>(begin),
                                     audio.begin() + static_cast<std::ptrdiff_t>(end));
    WindowTokens window =
        transcribeWindow(samples, models, language, maxNewTokens, repetitionPenalty, noRepeatNgram);
    result.encoderSeconds += window.encoderSeconds;
    result.decoderSeconds += window.decoderSeconds;
    // The first pass merges into an empty list. Order matters: the accumulated tokens come first
    // and the later window second.
    result.tokenIds = CohereTokenProcessing::mergeTokenStreams(result.tokenIds, window.tokens,
                                                               kMergeWindowTokens, kMergeMinMatch);
    // Stops once a window has reached the end; another hop would only repeat audio already
    // covered, or start past the end.
    if (begin + windowSamples >= audio.size()) break;
  }
  // Converting the merged list once lets pieces on both sides of a join be turned into text
  // together.
  result.text = CohereTokenProcessing::convertTokensToText(result.tokenIds, models.vocabulary);
  result.totalSeconds = secondsSince(start);
  return result;
}

}  // namespace rivulet
