// The NeuTTS engine's public face: initialize once (the model set is found in the cache or
// downloaded), then speak text in one of the four speakers with an emotion, as 24 kHz mono
// samples or a WAV file. Callers take the suggested settings from NeuTtsConstants.
//
// Thread-safe (EngineLifecycle): syntheses may run at once on the one loaded model set;
// initializations are serialized, so two that overlap load once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/tts/common/EngineLifecycle.hpp"
#include "Rivulet/tts/neutts/NeuTtsModels.hpp"
#include "Rivulet/tts/neutts/NeuTtsSynthesizer.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

class NeuTtsManager {
 public:
  struct Audio {
    std::vector<float> samples;
    std::int64_t sampleRate = 24000;
  };

  // `directory` is the models root ("rerive-2z" below it); none means the synthesis cache.
  // `phonemizer` serves a model set that reads phonemes (the publisher's checkpoint); none
  // means the shared English grapheme-to-phoneme model, fetched into the cache on first use.
  explicit NeuTtsManager(std::optional<std::filesystem::path> directory = std::nullopt,
                         NeuTtsSynthesizer::Phonemizer phonemizer = {});

  // Loads the model set unless one is held. Throws whatever loading throws; the manager
  // then stays empty and the next call starts again.
  void initialize(const ProgressHandler& progressHandler = {}, std::stop_token stop = {});
  bool isInitialized() const;

  // Initializes first when needed, then runs one synthesis (NeuTtsSynthesizer::synthesize
  // lists its errors) and logs its summary.
  Audio synthesize(std::string_view text, std::string_view speaker, std::string_view emotion,
                   float temperature, std::int64_t topK, std::uint64_t seed);

  // The synthesis as a 16-bit WAV file at `destination`, replacing it atomically only once
  // the audio exists: on any failure an earlier file stays as it was.
  void synthesizeToFile(std::string_view text, std::string_view speaker, std::string_view emotion,
                        float temperature, std::int64_t topK, std::uint64_t seed,
                        const std::filesystem::path& destination);

 private:
  NeuTtsSynthesizer::Phonemizer phonemizer();

  const std::optional<std::filesystem::path> directory_;
  const NeuTtsSynthesizer::Phonemizer givenPhonemizer_;
  EngineLifecycle<NeuTtsModels> lifecycle_;
  mutable platform::Mutex mutex_;
  NeuTtsSynthesizer::Phonemizer englishPhonemizer_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
