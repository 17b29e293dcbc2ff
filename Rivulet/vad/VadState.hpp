// The recurrent state the Silero model carries from one chunk of a stream to the next: the
// LSTM's hidden and cell states and the last samples of the previous chunk. Plain value; the
// caller holds it.
#pragma once

#include <cstddef>
#include <vector>

namespace rivulet {

struct VadState {
  static constexpr std::size_t contextLength = 64;
  static constexpr std::size_t stateWidth = 128;

  std::vector<float> hiddenState;
  std::vector<float> cellState;
  std::vector<float> context;

  // Zeros throughout: the start of a new stream.
  static VadState initial();

  friend bool operator==(const VadState&, const VadState&) = default;
};

}  // namespace rivulet
