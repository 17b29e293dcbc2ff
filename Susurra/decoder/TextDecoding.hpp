// The interface of the text-decoder stage, through which the transcription task and the
// package's main object reach the decoder, with the operations every decoder shares:
// creating and prefilling the per-task decoder inputs and copying each step's keys, values
// and alignment weights into them.
//
// A decoder is shared: several decodes may run on it at once, each with its own inputs.
// Its settings (tokenizer, multilingual flag, filters) are set while no decode runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Susurra/decoder/TextDecoderMLMultiArrayInputType.hpp"
#include "Susurra/decoder/TextDecoderMLMultiArrayOutputType.hpp"
#include "Susurra/decoding/DecodingInputs.hpp"
#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/decoding/DecodingResult.hpp"
#include "Susurra/filters/LogitsFiltering.hpp"
#include "Susurra/results/TranscriptionCallbacks.hpp"
#include "Susurra/sampling/TokenSampling.hpp"
#include "Susurra/tokenizer/WhisperTokenizer.hpp"
#include "platform/ml/Float16.hpp"

namespace susurra {

class TextDecoding {
 public:
  virtual ~TextDecoding() = default;

  virtual std::shared_ptr<const WhisperTokenizer> tokenizer() const = 0;
  virtual void setTokenizer(std::shared_ptr<const WhisperTokenizer> tokenizer) = 0;
  virtual bool isModelMultilingual() const = 0;
  virtual void setIsModelMultilingual(bool multilingual) = 0;
  virtual bool supportsWordTimestamps() const = 0;
  virtual std::optional<std::int64_t> logitsSize() const = 0;
  virtual std::vector<std::shared_ptr<LogitsFiltering>> logitsFilters() const = 0;
  virtual void setLogitsFilters(std::vector<std::shared_ptr<LogitsFiltering>> filters) = 0;
  virtual std::optional<std::int64_t> kvCacheEmbedDim() const = 0;
  virtual std::optional<std::int64_t> kvCacheMaxSequenceLength() const = 0;
  virtual std::optional<std::int64_t> windowSize() const = 0;
  virtual std::optional<std::int64_t> embedSize() const = 0;

  // One model call. Without a model: an output with neither logits nor cache. Throws
  // platform::CancellationError when `stop` is requested, and the model's error unchanged.
  virtual TextDecoderMLMultiArrayOutputType predictLogits(const TextDecoderMLMultiArrayInputType& inputs,
                                                          std::stop_token stop = {}) = 0;

  // Fresh inputs for `prompt`: zeroed caches and alignment rows, position 0 usable and
  // updated next. Throws WhisperError(prepareDecoderInputsFailed) "Unable to determine
  // kvCacheEmbedDim", "... kvCacheMaxSequenceLength" or "... encoderOutputDim" when a size
  // is unknown, and WhisperError(prepareDecoderInputsFailed) when the cache holds fewer than
  // the 224 positions a decode writes.
  virtual std::shared_ptr<DecodingInputsType> prepareDecoderInputs(const std::vector<std::int64_t>& prompt);

  // Installs the prompt the options ask for (start of transcript, language and task tokens
  // on a multilingual model, timestamp token, previous text, prefix) as the inputs'
  // `initialPrompt` and returns the same object. Throws WhisperError(tokenizerUnavailable)
  // without a tokenizer and WhisperError(prepareDecoderInputsFailed) "Unable to cast
  // decoderInputs to DecodingInputs" without inputs; the inputs are unchanged then.
  virtual std::shared_ptr<DecodingInputsType> prefillDecoderInputs(
      std::shared_ptr<DecodingInputsType> decoderInputs, const std::optional<DecodingOptions>& options);

  // Decodes one window from the prefilled inputs, advancing them in place. `callback`, when
  // given, receives the progress of every step on a thread of its own; it has finished when
  // the call returns. Throws the WhisperErrors of the decoding loop, the model's errors and
  // platform::CancellationError.
  virtual DecodingResult decodeText(const platform::MultiArray& encoderOutput,
                                    std::shared_ptr<DecodingInputsType> decoderInputs, TokenSampling& sampler,
                                    const DecodingOptions& options,
                                    const TranscriptionCallback& callback = {},
                                    std::stop_token stop = {}) = 0;

  // The spoken language of one window, from a single step at cache position 0.
  virtual DecodingResult detectLanguage(const platform::MultiArray& encoderOutput,
                                        std::shared_ptr<DecodingInputsType> decoderInputs,
                                        TokenSampling& sampler, const DecodingOptions& options,
                                        platform::Float16 temperature, std::stop_token stop = {}) = 0;

  // Copies the new positions of the key and value slices ([1, E, 1, n]) into the caches
  // ([1, E, 1, L]) from position `insertAtIndex` on, as raw half-precision elements, rows
  // spread over threads. Throws WhisperError(decodingLogitsFailed) "Invalid model output"
  // for arrays that are not half precision, have too few dimensions, differ in layout or
  // would be written out of bounds; nothing is written then.
  static void updateKVCache(platform::MultiArray& keyTensor, const platform::MultiArray& keySlice,
                            platform::MultiArray& valueTensor, const platform::MultiArray& valueSlice,
                            std::int64_t insertAtIndex);

  // Copies one token's alignment weights (a slice whose dimension 1 covers the buffer's
  // columns) into row insertAtIndex + 1 of the [L, W] buffer. Throws as updateKVCache.
  static void updateAlignmentWeights(platform::MultiArray& alignmentTensor,
                                     const platform::MultiArray& alignmentSlice, std::int64_t insertAtIndex);
};

}  // namespace susurra
