// The text-decoder stage over a stateless decoder model whose key-value cache the package
// keeps itself: sizes read from the loaded model, one model call per token, a DecodingLoop
// per decoded window and one-step language detection.
//
// Thread-safe for decodes: any number may run at once, each with its own inputs; stop
// flags are kept per decode. The model may be loaded or unloaded at any time (a call keeps
// the model it read at its start). Tokenizer, multilingual flag and filters are set while
// no decode runs.
#pragma once

#include <memory>

#include "Susurra/decoder/TextDecoding.hpp"
#include "Susurra/filters/LanguageLogitsFilter.hpp"
#include "Susurra/models/WhisperMLModel.hpp"
#include "Tallow/core/EarlyStopActor.hpp"
#include "platform/core/Mutex.hpp"

namespace susurra {

class TextDecoder : public TextDecoding, public WhisperMLModel {
 public:
  // A step reads every weight of the decoder once a token: held in float16, half as many
  // bytes (the arithmetic stays float32, the model still the float32 one the user chose).
  TextDecoder() : WhisperMLModel({.halfStepWeights = true}) {}

  std::shared_ptr<const WhisperTokenizer> tokenizer() const override { return tokenizer_; }
  void setTokenizer(std::shared_ptr<const WhisperTokenizer> tokenizer) override {
    tokenizer_ = std::move(tokenizer);
  }
  bool isModelMultilingual() const override { return isModelMultilingual_; }
  void setIsModelMultilingual(bool multilingual) override { isModelMultilingual_ = multilingual; }
  std::vector<std::shared_ptr<LogitsFiltering>> logitsFilters() const override { return logitsFilters_; }
  void setLogitsFilters(std::vector<std::shared_ptr<LogitsFiltering>> filters) override {
    logitsFilters_ = std::move(filters);
  }

  // Read afresh from the loaded model; absent (false) without one.
  bool supportsWordTimestamps() const override;
  std::optional<std::int64_t> logitsSize() const override;
  std::optional<std::int64_t> kvCacheEmbedDim() const override;
  std::optional<std::int64_t> kvCacheMaxSequenceLength() const override;
  std::optional<std::int64_t> windowSize() const override;
  std::optional<std::int64_t> embedSize() const override;

  // Drops the model and the language filter made for it.
  void unloadModel();

  TextDecoderMLMultiArrayOutputType predictLogits(const TextDecoderMLMultiArrayInputType& inputs,
                                                  std::stop_token stop = {}) override;
  // The same call with the seven arrays one by one; nothing without a model.
  std::optional<TextDecoderMLMultiArrayOutputType> predictLogits(
      const platform::MultiArray& inputIds, const platform::MultiArray& cacheLength,
      const platform::MultiArray& keyCache, const platform::MultiArray& valueCache,
      const platform::MultiArray& kvCacheUpdateMask, const platform::MultiArray& encoderOutputEmbeds,
      const platform::MultiArray& decoderKeyPaddingMask, std::stop_token stop = {},
      DecoderWindowState* window = nullptr);

  // Runs one DecodingLoop over the inputs. Throws WhisperError(tokenizerUnavailable) and
  // WhisperError(prepareDecoderInputsFailed) "Initial prompt must not be empty" before it.
  DecodingResult decodeText(const platform::MultiArray& encoderOutput,
                            std::shared_ptr<DecodingInputsType> decoderInputs, TokenSampling& sampler,
                            const DecodingOptions& options, const TranscriptionCallback& callback = {},
                            std::stop_token stop = {}) override;

  // Throws WhisperError(tokenizerUnavailable), WhisperError(modelsUnavailable) "Failed to
  // read logits size from model", WhisperError(prepareDecoderInputsFailed) "DecodingInputsType
  // must be DecodingInputs" without inputs, WhisperError(decodingLogitsFailed) "Unable to decode logits from
  // the model output", the model's errors and platform::CancellationError. Writes only
  // `inputIds` and `cacheLength` of the inputs.
  DecodingResult detectLanguage(const platform::MultiArray& encoderOutput,
                                std::shared_ptr<DecodingInputsType> decoderInputs, TokenSampling& sampler,
                                const DecodingOptions& options, platform::Float16 temperature,
                                std::stop_token stop = {}) override;

  // The filters of one decode: the decoder's own, then blank suppression, token
  // suppression and the timestamp rules as the options ask.
  std::vector<std::shared_ptr<LogitsFiltering>> createLogitsFilters(const DecodingOptions& options,
                                                                    std::int64_t initialPromptIndex,
                                                                    const WhisperTokenizer& tokenizer) const;

  // Debug lines with the first four positions of every decoder array.
  void debugCaches(DecodingInputsType& decoderInputs, std::int64_t tokenIndex) const;

 private:
  std::shared_ptr<LanguageLogitsFilter> languageFilter(const WhisperTokenizer& tokenizer,
                                                       std::int64_t logitsSize);

  std::shared_ptr<const WhisperTokenizer> tokenizer_;
  bool isModelMultilingual_ = false;
  std::vector<std::shared_ptr<LogitsFiltering>> logitsFilters_;
  // The stop flags of the decodes running on this decoder, one per DecodingLoop.
  tallow::EarlyStopActor earlyStopActor_;
  // Made by the first language detection, kept until the model is unloaded; guarded so
  // that detections running at once make it once.
  platform::Mutex languageFilterMutex_;
  std::shared_ptr<LanguageLogitsFilter> languageLogitsFilter_ QUEDRA_GUARDED_BY(languageFilterMutex_);
};

}  // namespace susurra
