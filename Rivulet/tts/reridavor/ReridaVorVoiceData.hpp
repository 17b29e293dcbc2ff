// A voice as the synthesis takes it: either a stored key-value-cache snapshot of a shipped
// voice, or conditioning frames of a cloned voice. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace rivulet {

// The prefilled cache of a shipped voice.
struct ReridaVorVoiceCacheSnapshot {
  struct LayerCache {
    // Shape [2, 1, S, 16, 64], row-major: the S key slots, then the S value slots.
    std::vector<float> cache;
    std::int64_t offset = 0;  // the layer's cache position
  };

  std::vector<LayerCache> layers;  // layer 0, 1, 2, ...
  std::int64_t cacheSeqLen = 0;    // S
};

struct ReridaVorVoiceData {
  // `promptLength` rows of 1024 floats end to end; empty for a snapshot voice.
  std::vector<float> audioPrompt;
  std::int64_t promptLength = 0;
  std::optional<ReridaVorVoiceCacheSnapshot> cacheSnapshot;
};

}  // namespace rivulet
