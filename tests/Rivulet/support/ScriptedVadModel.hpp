// A Silero-shaped model for the voice-activity tests: it answers each call with the next of
// the probabilities it is given (the last one repeated), hidden state + 1 and cell state =
// the chunk's first sample after the context, and records every call's inputs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/ml/FakeModel.hpp"

namespace rivulet::testing {

struct VadCall {
  std::vector<float> audio;  // 64 context samples, then the 4096 chunk samples
  std::vector<float> hidden;
  std::vector<float> cell;
};

struct ScriptedVad {
  std::shared_ptr<testing_support::FakeModel> model;
  std::shared_ptr<std::vector<VadCall>> calls;
};

// `outputNames` renames the three outputs (probability, hidden, cell); an empty name leaves
// that output out.
ScriptedVad scriptedVadModel(std::vector<float> probabilities,
                             std::vector<std::string> outputNames = {"vad_output", "new_hidden_state",
                                                                     "new_cell_state"});

// A Silero-shaped model that hears speech in loudness: each chunk's probability is its RMS
// level over 0.02, capped at 1 (quiet room tone well below the 0.5 threshold, read speech
// above it), with zero states. Records nothing, so it can run over hours of audio.
std::shared_ptr<testing_support::FakeModel> loudnessVadModel();

}  // namespace rivulet::testing
