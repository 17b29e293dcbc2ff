// The LS-EEND model's recurrent state between chunks: the encoder's and decoder's retention
// key-value and scale tensors, the encoder convolution cache and the CNN window, each both
// an input of the model and the buffer its next value is written into. Move-only; copy()
// makes a deep copy (the snapshot of an enrollment).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <utility>

#include "Rivulet/diarization/lseend/LSEENDMetadata.hpp"
#include "Rivulet/models/SpeakerFeatureNames.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {

struct LSEENDState {
  platform::MultiArray encRetKv;      // "enc_kv": [encNLayers, 1, nHeads, headDim, headDim]
  platform::MultiArray encRetScale;   // "enc_scale": [encNLayers, 1]
  platform::MultiArray encConvCache;  // "enc_conv_cache": [encNLayers, 1, convKernelSize, nUnits]
  platform::MultiArray cnnWindow;     // "cnn_window": [1, nUnits, 2 × convDelay]
  platform::MultiArray decRetKv;      // "dec_kv": [decNLayers, maxNspks, nHeads, headDim, headDim]
  platform::MultiArray decRetScale;   // "dec_scale": [decNLayers, 1]

  // All six tensors, zeroed.
  explicit LSEENDState(const LSEENDMetadata& metadata);
  LSEENDState(LSEENDState&&) = default;
  LSEENDState& operator=(LSEENDState&&) = default;
  LSEENDState(const LSEENDState&) = delete;
  LSEENDState& operator=(const LSEENDState&) = delete;

  LSEENDState copy() const;
  void reset();

  // The six tensors under the model's names for them, in the order above: what the model
  // takes and what its next values are written into.
  template <typename Tensor>
  using NamedTensors = std::array<std::pair<const char*, Tensor*>, 6>;
  // The model's names of the six tensors, in that order.
  static constexpr std::array<const char*, 6> tensorNames() {
    namespace names = SpeakerFeatureNames;
    return {names::lseendEncoderKv, names::lseendEncoderScale, names::lseendEncoderConvCache,
            names::lseendCnnWindow, names::lseendDecoderKv,    names::lseendDecoderScale};
  }
  NamedTensors<platform::MultiArray> namedTensors() { return named<platform::MultiArray>(*this); }
  NamedTensors<const platform::MultiArray> namedTensors() const {
    return named<const platform::MultiArray>(*this);
  }

 private:
  LSEENDState() = default;

  template <typename Tensor, typename Self>
  static NamedTensors<Tensor> named(Self& self) {
    constexpr auto names = tensorNames();
    return {{{names[0], &self.encRetKv},
             {names[1], &self.encRetScale},
             {names[2], &self.encConvCache},
             {names[3], &self.cnnWindow},
             {names[4], &self.decRetKv},
             {names[5], &self.decRetScale}}};
  }
};

// One stream's model input, reused for every chunk: the state, the chunk's mel frames with
// their contexts ("features", [1, melFrames, nMels]), the decoder mask ("valid_mask",
// [chunkSize], 0 for a warm-up frame) and how many leading output frames are warm-up.
struct LSEENDInput {
  LSEENDState state;
  platform::MultiArray melFeatures;
  platform::MultiArray decoderMask;
  std::int64_t warmupFrames = 0;

  explicit LSEENDInput(const LSEENDMetadata& metadata);

  // Copies the mask, then the mel frames, in. Throws LSEENDError (invalidInputSize) when a
  // count differs from the array's: a wrong mask writes nothing, a wrong mel count leaves the
  // mask copied. Without a warm-up count, the mask's zeros are counted.
  void loadInputs(std::span<const float> mel, std::span<const float> mask,
                  std::optional<std::int64_t> warmupFrames = std::nullopt);
  void resetState() { state.reset(); }
};

}  // namespace rivulet
