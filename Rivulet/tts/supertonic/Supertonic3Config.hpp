// The engine configuration of "tts.json": the audio autoencoder's sample rate and base chunk
// ("ae") and the text-to-latent model's latent geometry ("ttl"). Plain value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Rivulet/tts/supertonic/Supertonic3Constants.hpp"

namespace rivulet {

struct Supertonic3Config {
  struct AEConfig {
    std::int64_t sampleRate = Supertonic3Constants::sampleRate;
    std::int64_t baseChunkSize = Supertonic3Constants::baseChunkSize;
    bool operator==(const AEConfig&) const = default;
  };
  struct TTLConfig {
    std::int64_t chunkCompressFactor = Supertonic3Constants::chunkCompressFactor;
    std::int64_t latentDim = Supertonic3Constants::latentDim;
    bool operator==(const TTLConfig&) const = default;
  };

  AEConfig ae{};
  TTLConfig ttl{};

  static Supertonic3Config defaults() { return {}; }

  // Samples per latent frame (3072 by default) and latent channels (144 by default).
  std::int64_t samplesPerLatentFrame() const { return ae.baseChunkSize * ttl.chunkCompressFactor; }
  std::int64_t latentChannels() const { return ttl.latentDim * ttl.chunkCompressFactor; }

  // Both sections and all four integer keys are required; other keys are ignored. Throws
  // Supertonic3Error(configLoadFailed) with the reason, so nothing of a bad file is used.
  static Supertonic3Config decode(std::string_view json);
  // The same keys in the same nesting.
  std::string encode() const;

  bool operator==(const Supertonic3Config&) const = default;
};

}  // namespace rivulet
