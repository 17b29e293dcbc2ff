// One-shot ReridaVOR synthesis over a loaded model store: a whole text to samples and WAV
// data. The text is chunked by tokens, every chunk is spoken by the frame generator and
// the frames are joined; de-essing optionally follows, then 16-bit WAV at 24 kHz.
// Stateless; safe to call from several threads with one store.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Rivulet/tts/reridavor/ReridaVorFrameGenerator.hpp"
#include "Rivulet/tts/reridavor/ReridaVorFrameStream.hpp"
#include "Rivulet/tts/reridavor/ReridaVorLanguage.hpp"
#include "Rivulet/tts/reridavor/ReridaVorModelStore.hpp"
#include "Rivulet/tts/reridavor/ReridaVorSession.hpp"
#include "Rivulet/tts/reridavor/ReridaVorVoiceData.hpp"

namespace rivulet {

struct ReridaVorSynthesisResult {
  std::vector<std::uint8_t> audio;  // a complete WAV file, peak-normalized
  std::vector<float> samples;       // the joined frames (de-essed when asked), not normalized
  std::int64_t frameCount = 0;
  std::optional<std::int64_t> eosStep;  // never set by one-shot synthesis
};

struct ReridaVorSynthesisRequest {
  std::string text;
  float temperature = 0.7F;
  std::optional<std::uint64_t> seed;  // a fresh random one when absent
  std::int64_t maxTokensPerChunk = 50;
  ReridaVorLanguage language = ReridaVorLanguage::english;
};

namespace ReridaVorSynthesizer {

// A generator conditioned on the voice. Throws ReridaVORError::modelNotFound for an
// unloaded store, or what loading the Mimi state and conditioning throw.
ReridaVorFrameGenerator makeGenerator(const ReridaVorModelStore& store, const ReridaVorVoiceData& voice,
                                      const ReridaVorSynthesisRequest& request);
// The request's text chunked with the generator's tokenizer.
std::vector<ReridaVorTextChunk> chunk(const ReridaVorFrameGenerator& generator,
                                      const ReridaVorSynthesisRequest& request);

// The whole text. A requested `stop` ends it with CancellationError, never with the audio
// made so far; model and prefill errors pass through.
ReridaVorSynthesisResult synthesize(const ReridaVorModelStore& store, const ReridaVorVoiceData& voice,
                                    const ReridaVorSynthesisRequest& request, bool deEss,
                                    std::stop_token stop = {});

// Frames of the text while they are made; dropping the stream stops the generation. Throws
// before any frame what makeGenerator throws.
std::unique_ptr<ReridaVorFrameStream> synthesizeStreaming(const ReridaVorModelStore& store,
                                                          const ReridaVorVoiceData& voice,
                                                          const ReridaVorSynthesisRequest& request);

// A started session for the voice, chunking by 50 tokens; `seed` random when absent.
std::unique_ptr<ReridaVorSession> makeSession(const ReridaVorModelStore& store,
                                              const ReridaVorVoiceData& voice, float temperature,
                                              std::optional<std::uint64_t> seed, ReridaVorLanguage language);

// 8 bytes of the system's random source.
std::uint64_t randomSeed();

}  // namespace ReridaVorSynthesizer

}  // namespace rivulet
