// The Cohere recognizer: loads its encoder, cache-external decoder and vocabulary from
// folders, and transcribes 16 kHz mono samples. One encoder pass over a fixed 35 s log-mel
// window, then greedy decoding one token per decoder call, the language prompt first and the
// key/value caches carried from call to call; longer audio in 35 s windows stepped by 30 s
// whose token lists are joined on their shared run.
//
// Thread-safe: every call keeps its caches, masks and tokens to itself and the mel extractor
// never changes, so calls may overlap. Errors: CohereAsrError as documented per call;
// platform::ModelError from loading and predictions passes through unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/cohere/CohereAsrConfig.hpp"
#include "Rivulet/asr/cohere/CohereMelSpectrogram.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

class CoherePipeline {
 public:
  // The two decoder builds: v2 takes a self-attention mask over all 108 positions, v1 one
  // that grows by a position per step.
  enum class DecoderVariant { v2, v1 };
  static std::string compiledFileName(DecoderVariant variant);
  static bool usesStaticSelfMask(DecoderVariant variant) { return variant == DecoderVariant::v2; }
  static std::string variantName(DecoderVariant variant);

  // What loadModels gives; the caller keeps it for any number of transcriptions.
  struct LoadedModels {
    std::shared_ptr<platform::Model> encoder;
    std::shared_ptr<platform::Model> decoder;
    Vocabulary vocabulary;
    DecoderVariant decoderVariant = DecoderVariant::v2;
  };

  struct TranscriptionResult {
    std::string text;
    std::vector<std::int64_t> tokenIds;  // without the prompt and the end token
    double encoderSeconds = 0;
    double decoderSeconds = 0;
    double totalSeconds = 0;
  };

  // Loads encoderDir/cohere_encoder.mlmodelc, decoderDir/<the variant's file> and
  // vocabDir/vocab.json. Throws CohereAsrError: modelNotFound when the decoder is missing,
  // or vocab.json unreadable or not an object of strings; decodingFailed when the decoder
  // has no "k_cache_0" input. Loading errors of the models pass through.
  static LoadedModels loadModels(const std::filesystem::path& encoderDir,
                                 const std::filesystem::path& decoderDir,
                                 const std::filesystem::path& vocabDir, DecoderVariant decoderVariant,
                                 platform::ComputeUnits computeUnits);

  // Throws CohereAsrError(invalidInput) when the extractor does not give 128 bins at 16 kHz
  // with a 10 ms hop.
  explicit CoherePipeline(std::shared_ptr<const CohereMelSpectrogram> mel);

  // The first 35 s of `audio`. Throws CohereAsrError: invalidInput for audio without one
  // full mel frame (under 160 samples), a maxNewTokens below -10 or models not loaded; encodingFailed or
  // decodingFailed when a model answers without, or with a malformed, expected output.
  TranscriptionResult transcribe(const std::vector<float>& audio, const LoadedModels& models,
                                 CohereAsrConfig::Language language, int maxNewTokens,
                                 float repetitionPenalty, int noRepeatNgram) const;

  // Any length: up to 35 s as transcribe, longer audio window by window (the errors of
  // transcribe, for any window; nothing is returned from earlier windows then).
  TranscriptionResult transcribeLong(const std::vector<float>& audio, const LoadedModels& models,
                                     CohereAsrConfig::Language language, int maxNewTokens,
                                     float repetitionPenalty, int noRepeatNgram) const;

 private:
  struct WindowTokens;
  WindowTokens transcribeWindow(const std::vector<float>& audio, const LoadedModels& models,
                                CohereAsrConfig::Language language, int maxNewTokens, float repetitionPenalty,
                                int noRepeatNgram) const;

  std::shared_ptr<const CohereMelSpectrogram> mel_;
};

}  // namespace rivulet
