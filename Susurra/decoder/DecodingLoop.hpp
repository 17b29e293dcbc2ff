// The decoding loop of one window, made for one decode and run once: each step feeds a
// token (forcing the prompt first), predicts, filters and samples the logits, checks
// whether the window is complete, appends the token, advances the key-value cache and
// reports progress; then the window's result is built from the tokens.
//
// Not shared: one thread runs a loop. Everything it is given is borrowed for its lifetime.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <vector>

#include "Susurra/decoder/DecoderWindowState.hpp"
#include "Susurra/decoder/TextDecoderMLMultiArrayOutputType.hpp"
#include "Susurra/decoder/detail/DecodeScope.hpp"
#include "Susurra/decoding/DecodingInputs.hpp"
#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/decoding/DecodingResult.hpp"
#include "Susurra/filters/LogitsFiltering.hpp"
#include "Susurra/results/TranscriptionCallbacks.hpp"
#include "Susurra/sampling/TokenSampling.hpp"
#include "Susurra/tokenizer/WhisperTokenizer.hpp"

namespace susurra {

class TextDecoder;

class DecodingLoop {
 public:
  // What one decode works on.
  struct Request {
    const platform::MultiArray& encoderOutput;
    DecodingInputsType& inputs;
    TokenSampling& sampler;
    const DecodingOptions& options;
    const TranscriptionCallback& callback;
    std::stop_token stop;
  };

  // Takes the prompt from the prefilled inputs (not empty) and the filters from `decoder`.
  // Throws WhisperError(decodingFailed) "Sample length <n> is invalid" when the options
  // leave no step.
  DecodingLoop(TextDecoder& decoder, tallow::EarlyStopActor& earlyStop, const WhisperTokenizer& tokenizer,
               Request request);
  DecodingLoop(const DecodingLoop&) = delete;
  DecodingLoop& operator=(const DecodingLoop&) = delete;

  // Runs the steps, advancing the inputs in place, and builds the result. Throws the
  // WhisperErrors of the steps, the model's errors and platform::CancellationError; every
  // progress report has run when it returns or throws.
  DecodingResult run();

 private:
  // One step at cache position `t`; false once the window is complete or stopped early.
  bool step(std::int64_t t);
  void forcePromptToken(std::int64_t t, bool isFirstToken);
  void feed(std::int64_t t);
  TextDecoderMLMultiArrayOutputType predict();
  platform::MultiArray filter(const platform::MultiArray& logits) const;
  SamplingResult sample(const platform::MultiArray& logits, std::int64_t t);
  bool isComplete(std::int64_t t, bool isFirstToken, bool samplerCompleted);
  void append();
  void advanceCache(const TextDecoderMLMultiArrayOutputType& output, std::int64_t t);
  void reportProgress(std::int64_t t);
  // Adds the step's time after prediction and the whole step; returns the step's end.
  double closeStep(double stepStart, double filteringStart);
  bool earlyStopRequested() const;

  DecodingResult buildResult();
  float reportedTemperature() const;
  void setLanguage(DecodingResult& result) const;

  TextDecoder& decoder_;
  tallow::EarlyStopActor& earlyStop_;
  const WhisperTokenizer& tokenizer_;
  Request request_;
  const std::vector<std::int64_t> prompt_;
  const std::int64_t promptLength_;
  const std::vector<std::shared_ptr<LogitsFiltering>> filters_;
  const std::int64_t bound_;
  // Step lines decode tokens: built only when they will be written.
  const bool debug_;

  std::vector<std::int64_t> tokens_;
  std::vector<float> logProbs_;
  std::int64_t nextToken_;
  float nextLogProb_ = 0;
  TranscriptionTimings timings_;
  bool firstTokenTooLow_ = false;
  bool hasAlignment_ = false;
  detail::DecodeScope scope_;
  // The window's cross-attention, computed by the first call and read by the others.
  DecoderWindowState window_;
};

}  // namespace susurra
