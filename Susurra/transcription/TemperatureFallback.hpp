// Decoding one window with temperature fallback: every attempt at the next temperature of
// the half-precision ladder, with language detection before it when the options ask, until
// a result needs no fallback or the ladder is used up. Holds the shared decoder and
// tokenizer only; may decode several windows at once, each with its own decoder inputs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Susurra/decoder/TextDecoding.hpp"
#include "Susurra/decoding/DecodingInputs.hpp"
#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/decoding/DecodingResult.hpp"
#include "Susurra/results/TranscriptionCallbacks.hpp"
#include "Susurra/results/TranscriptionTimings.hpp"
#include "Susurra/tokenizer/WhisperTokenizer.hpp"
#include "platform/ml/MultiArray.hpp"

namespace susurra {

class TemperatureFallback {
 public:
  // Applies `change` to the running timings under their owner's lock. Called on the
  // decoding thread as each attempt ends, so a window that fails keeps what it reached.
  using TimingsUpdate = std::function<void(const std::function<void(TranscriptionTimings&)>& change)>;

  TemperatureFallback(std::shared_ptr<TextDecoding> textDecoder,
                      std::shared_ptr<const WhisperTokenizer> tokenizer, TimingsUpdate updateTimings);

  // The first result that needs no fallback, else the last attempt's. `decoderInputs` and
  // `detectedLanguage` are updated in place; inputs are rewound before every retry. Throws
  // the decoder's errors unchanged (a failed language detection is only logged, a
  // cancellation is not) and WhisperError(decodingFailed) "Decoding failed" when no
  // attempt ran.
  DecodingResult decode(const platform::MultiArray& encoderSegment, const DecodingOptions& decodingOptions,
                        std::shared_ptr<DecodingInputsType>& decoderInputs,
                        std::optional<std::string>& detectedLanguage, const TranscriptionCallback& callback,
                        std::stop_token stop) const;

 private:
  std::shared_ptr<TextDecoding> textDecoder_;
  std::shared_ptr<const WhisperTokenizer> tokenizer_;
  TimingsUpdate updateTimings_;
};

}  // namespace susurra
