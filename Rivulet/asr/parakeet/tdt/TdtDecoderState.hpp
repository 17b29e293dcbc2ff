// The prediction network's recurrent state, carried from one decoding call to the next
// (one dictation, one chunk sequence, one sliding-window session).
//
// A copy shares the two LSTM arrays with the original: element writes (reset, every
// prediction-network run) are seen through every copy, while replacing a field changes
// only the copy it is done on. Make a new state for an independent one.
// Thread-compatible: one decoding at a time per state and its copies.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {

struct TdtDecoderState {
  // [decoderLayers, 1, 640] 32-bit floats: the decoder's "h_in"/"h_out" and "c_in"/"c_out".
  platform::MultiArray hiddenState;
  platform::MultiArray cellState;
  // The last non-blank token found; the network's state corresponds to having been fed it.
  std::optional<std::int64_t> lastToken{};
  // A cached "decoder" output the next joint step may use instead of running the network.
  std::optional<platform::MultiArray> predictorOutput{};
  // Frames the decoding ran past the end of the previous window (negative when the window
  // was cut short by the token limit); absent before the first window and after a last one.
  std::optional<std::int64_t> timeJump{};

  // Zeroed arrays, no token, cache or time jump. Throws std::invalid_argument for fewer
  // than one layer and the allocator's error (std::bad_alloc) when memory runs out; never
  // aborts the process.
  explicit TdtDecoderState(std::int64_t decoderLayers);

  // The same as the constructor, for callers that create their state in one expression.
  // A failed allocation is thrown like the constructor's, never a process stop.
  static TdtDecoderState make(std::int64_t decoderLayers) { return TdtDecoderState(decoderLayers); }

  std::int64_t decoderLayers() const { return hiddenState.shape().empty() ? 0 : hiddenState.shape()[0]; }

  // Zeroes both arrays in place (every copy sees it) and clears lastToken, predictorOutput
  // and timeJump of this copy only.
  void reset();

  // Takes "h_out" and "c_out" from a decoder output when present as arrays; nothing else
  // changes.
  void update(const platform::FeatureProvider& decoderOutput);
};

}  // namespace rivulet
