// The arrays fed to the text-decoder model at every step of one transcription: the prompt,
// the token fed, the cache length, the key and value caches, the alignment weights and the
// two cache masks. One object belongs to one transcription task, which advances it in place
// step by step and rewinds it with `reset` before another attempt or window.
// Thread-compatible: one decode at a time may use an object.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ml/MultiArray.hpp"

namespace susurra {

// What the transcription task, the fallback loop and the decoding loop see of the decoder
// inputs.
class DecodingInputsType {
 public:
  virtual ~DecodingInputsType() = default;

  virtual std::vector<std::int64_t>& initialPrompt() = 0;
  virtual const std::vector<std::int64_t>& initialPrompt() const = 0;
  virtual platform::MultiArray& inputIds() = 0;
  virtual platform::MultiArray& cacheLength() = 0;
  virtual platform::MultiArray& keyCache() = 0;
  virtual platform::MultiArray& valueCache() = 0;
  virtual platform::MultiArray& alignmentWeights() = 0;
  virtual platform::MultiArray& kvCacheUpdateMask() = 0;
  virtual platform::MultiArray& decoderKeyPaddingMask() = 0;

  // Rewinds the masks and the cache length for a new attempt: position 0 usable and
  // updated next, positions 1 ..< maxTokenContext unwritten. Caches, alignment rows,
  // `inputIds` and the prompt stay; stale keys sit behind masked positions until a step
  // overwrites them. `maxTokenContext` is clamped to [1, cache length].
  virtual void reset(std::int64_t maxTokenContext) = 0;
};

class DecodingInputs : public DecodingInputsType {
 public:
  // Stores the arrays as given (shared, not copied); shapes are not checked.
  DecodingInputs(std::vector<std::int64_t> initialPrompt, platform::MultiArray inputIds,
                 platform::MultiArray cacheLength, platform::MultiArray keyCache,
                 platform::MultiArray valueCache, platform::MultiArray alignmentWeights,
                 platform::MultiArray kvCacheUpdateMask, platform::MultiArray decoderKeyPaddingMask);

  std::vector<std::int64_t>& initialPrompt() override { return initialPrompt_; }
  const std::vector<std::int64_t>& initialPrompt() const override { return initialPrompt_; }
  platform::MultiArray& inputIds() override { return inputIds_; }
  platform::MultiArray& cacheLength() override { return cacheLength_; }
  platform::MultiArray& keyCache() override { return keyCache_; }
  platform::MultiArray& valueCache() override { return valueCache_; }
  platform::MultiArray& alignmentWeights() override { return alignmentWeights_; }
  platform::MultiArray& kvCacheUpdateMask() override { return kvCacheUpdateMask_; }
  platform::MultiArray& decoderKeyPaddingMask() override { return decoderKeyPaddingMask_; }

  void reset(std::int64_t maxTokenContext) override;

  // The value a padding-mask position holds while it is unwritten.
  static constexpr float kMaskedPosition = -10000.0f;

 private:
  std::vector<std::int64_t> initialPrompt_;
  platform::MultiArray inputIds_;
  platform::MultiArray cacheLength_;
  platform::MultiArray keyCache_;
  platform::MultiArray valueCache_;
  platform::MultiArray alignmentWeights_;
  platform::MultiArray kvCacheUpdateMask_;
  platform::MultiArray decoderKeyPaddingMask_;
};

}  // namespace susurra
