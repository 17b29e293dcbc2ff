// What the cache-aware streaming Nemotron recognizers carry from one chunk to the next: the
// encoder's channel, time and length caches, the mel frames the next chunk reads again, the
// decoder's LSTM state and the last token it emitted. A plain value owned by one
// recognizer, under its lock.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ml/MultiArray.hpp"

namespace rivulet {

struct NemotronStreamState {
  // Before the first restart only the token is set.
  explicit NemotronStreamState(std::int32_t firstToken) : lastToken(firstToken) {}

  std::optional<platform::MultiArray> cacheChannel;
  std::optional<platform::MultiArray> cacheTime;
  std::optional<platform::MultiArray> cacheLen;
  std::optional<platform::MultiArray> melCache;
  std::optional<platform::MultiArray> hState;
  std::optional<platform::MultiArray> cState;
  std::int32_t lastToken;

  // A stream's start for `config` (either recognizer's configuration): zeroed caches and
  // cache length, no mel cache, a zeroed decoder state and the blank as the last token.
  template <typename Config>
  void restart(const Config& config) {
    restart(config.cacheChannelShape, config.cacheTimeShape, config.decoderLayers, config.decoderHidden,
            config.blankIdx);
  }
  void restart(const std::vector<std::int64_t>& cacheChannelShape,
               const std::vector<std::int64_t>& cacheTimeShape, std::int64_t decoderLayers,
               std::int64_t decoderHidden, std::int64_t blankIdx);
  // Drops every array; the last token stays.
  void release();
};

}  // namespace rivulet
