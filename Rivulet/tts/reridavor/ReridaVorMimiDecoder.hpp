// The streaming Mimi decoder: one 32-value latent in, 1920 samples out, with its state
// tensors carried from frame to frame. The initial state comes from the pack's
// "constants_bin/mimi_init_state/<input>.bin" files (raw Float32, exact size; a missing or
// mis-sized file leaves that tensor zero). Stateless functions; the caller owns the state.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Rivulet/tts/reridavor/ReridaVorMimiKeys.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

// The decoder's position in one stream. Arrays are never written after they are made, so a
// copy is an independent snapshot to decode from later.
struct ReridaVorMimiState {
  std::map<std::string, platform::MultiArray> tensors;
};

namespace ReridaVorMimiDecoder {

ReridaVorMimiState loadInitialState(const std::filesystem::path& languageRoot, const ReridaVorMimiKeys& keys);

// Throws ReridaVORError::processingFailed for a missing state tensor (before predicting), a
// missing or short audio output, or a missing state output (the state must then be dropped).
std::vector<float> decode(const std::vector<float>& latent, ReridaVorMimiState& state, platform::Model& model,
                          const ReridaVorMimiKeys& keys);

}  // namespace ReridaVorMimiDecoder

}  // namespace rivulet
