// The frame loop: the voice is conditioned into the caches once; per chunk a copy of that
// state takes the chunk's normalized, embedded text, then the language model is stepped,
// each step flow-decoded with seeded noise and decoded to 1920 samples, until the
// end-of-speech logit rises above -4 (plus a few frames of tail) or the chunk's frame
// budget is spent. The Mimi state and the noise generator run on across chunks and texts,
// so everything spoken forms one signal. With the stateful placement the caches live in
// the stateful model's state instead: the voice is made into a half-precision snapshot at
// the first chunk and every chunk resets the state to it. Not thread-safe (one `speak` at
// a time).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Rivulet/tts/reridavor/ReridaVorAudioFrame.hpp"
#include "Rivulet/tts/reridavor/ReridaVorLanguage.hpp"
#include "Rivulet/tts/reridavor/ReridaVorMimiDecoder.hpp"
#include "Rivulet/tts/reridavor/ReridaVorPipeline.hpp"
#include "Rivulet/tts/reridavor/ReridaVorPrefill.hpp"
#include "Rivulet/tts/reridavor/ReridaVorStateEngine.hpp"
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
  using Emit = std::function<void(ReridaVorAudioFrame)>;

  // Loads the initial Mimi state and conditions the caches on the voice. Throws
  // ReridaVORError for a voice that does not fit, or the models' errors.
  ReridaVorFrameGenerator(ReridaVorPipeline pipeline, const ReridaVorVoiceData& voice,
                          ReridaVorGenerationOptions options);

  // Speaks `chunks` (one text), handing every frame to `emit` in order, each marked with
  // `utteranceIndex`. Returns true when every chunk was spoken, false when `stop` was
  // requested (checked before each step and between chunks). Model and prefill errors
  // pass through after the frames already emitted.
  bool speak(const std::vector<ReridaVorTextChunk>& chunks, std::optional<std::int64_t> utteranceIndex,
             const Emit& emit, const std::stop_token& stop);

  const ReridaVorConstantsBundle& constants() const { return *pipeline_.constants; }
  ReridaVorLanguage language() const { return options_.language; }

 private:
  // False when stopped.
  bool speakChunk(const ReridaVorTextChunk& chunk, std::int64_t index, std::int64_t count,
                  std::optional<std::int64_t> utteranceIndex, const Emit& emit, const std::stop_token& stop);
  bool speakChunkStateful(const ReridaVorTextChunk& chunk, std::int64_t index, std::int64_t count,
                          std::optional<std::int64_t> utteranceIndex, const Emit& emit,
                          const std::stop_token& stop);
  ReridaVorPrefill::Models prefillModels() const;
  // The stateful engine and the voice's snapshot, made on first use and kept.
  ReridaVorStateEngine& stateEngine();
  const ReridaVorStateEngine::Fp16Snapshot& stateVoiceSnapshot(ReridaVorStateEngine& engine);

  ReridaVorPipeline pipeline_;
  ReridaVorGenerationOptions options_;
  ReridaVorKVCacheState voiceState_;              // never written: every chunk starts from a clone
  std::optional<ReridaVorVoiceData> stateVoice_;  // the stateful path's voice
  std::unique_ptr<ReridaVorStateEngine> engine_;
  std::optional<ReridaVorStateEngine::Fp16Snapshot> stateVoiceSnapshot_;
  ReridaVorMimiState mimiState_;
  platform::MultiArray bosEmb_;
  SeededRNG rng_;
};

}  // namespace rivulet
