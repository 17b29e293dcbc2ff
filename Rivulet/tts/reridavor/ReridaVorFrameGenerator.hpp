// The frame loop of one text: per chunk it normalizes and embeds the text, conditions a
// fresh cache on the voice and the text, then steps the language model, flow-decodes each
// step with seeded noise and decodes the latent to 1920 samples, until the end-of-speech
// logit rises above -4 (plus a few frames of tail) or the chunk's frame budget is spent.
// The Mimi state and the noise generator run on across chunks, so the chunks form one
// signal. One generator per text; not thread-safe (one run at a time).
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <vector>

#include "Rivulet/tts/reridavor/ReridaVorAudioFrame.hpp"
#include "Rivulet/tts/reridavor/ReridaVorLanguage.hpp"
#include "Rivulet/tts/reridavor/ReridaVorMimiDecoder.hpp"
#include "Rivulet/tts/reridavor/ReridaVorPipeline.hpp"
#include "Rivulet/tts/reridavor/ReridaVorTextChunker.hpp"
#include "Rivulet/tts/reridavor/ReridaVorVoiceData.hpp"
#include "Rivulet/tts/reridavor/SeededRNG.hpp"

namespace rivulet {

struct ReridaVorGenerationOptions {
  float temperature = 0.7F;
  std::uint64_t seed = 0;
  ReridaVorLanguage language = ReridaVorLanguage::english;
};

class ReridaVorFrameGenerator {
 public:
  // Loads the initial Mimi state and the BOS input. Throws what they throw.
  ReridaVorFrameGenerator(ReridaVorPipeline pipeline, ReridaVorVoiceData voice, std::vector<ReridaVorTextChunk> chunks,
                          ReridaVorGenerationOptions options);

  // Hands every frame to `emit` in order. Returns true when every chunk was spoken, false
  // when `stop` was requested (checked before each step and between chunks). Model and
  // prefill errors pass through after the frames already emitted.
  bool run(const std::function<void(ReridaVorAudioFrame)>& emit, std::stop_token stop);

  std::size_t chunkCount() const { return chunks_.size(); }

 private:
  // False when stopped.
  bool speakChunk(std::size_t index, const std::function<void(ReridaVorAudioFrame)>& emit,
                  const std::stop_token& stop);

  ReridaVorPipeline pipeline_;
  ReridaVorVoiceData voice_;
  std::vector<ReridaVorTextChunk> chunks_;
  ReridaVorGenerationOptions options_;
  ReridaVorMimiState mimiState_;
  platform::MultiArray bosEmb_;
  SeededRNG rng_;
};

}  // namespace rivulet
