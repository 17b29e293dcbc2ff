// How audio is read: which channels make the mono signal, and whether a file is loaded whole
// or incrementally. Plain values; thread-compatible.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <variant>
#include <vector>

namespace susurra {

// One channel, or a peak-preserving sum of the listed channels (none or empty: all).
class ChannelMode {
 public:
  static ChannelMode specificChannel(int channel) { return ChannelMode(Specific{channel}); }
  static ChannelMode sumChannels(std::optional<std::vector<int>> channels = std::nullopt) {
    return ChannelMode(Sum{std::move(channels)});
  }

  bool isSpecificChannel() const { return std::holds_alternative<Specific>(value_); }
  // REQUIRES: isSpecificChannel().
  int channel() const { return std::get<Specific>(value_).channel; }
  // REQUIRES: !isSpecificChannel().
  const std::optional<std::vector<int>>& channels() const { return std::get<Sum>(value_).channels; }

  // {"specificChannel": {"_0": 2}}, {"sumChannels": {"_0": [0, 1]}}, {"sumChannels": {}}.
  nlohmann::json toJson() const;
  // Throws nlohmann::json::type_error with "Invalid number of keys found, expected one."
  // unless exactly one of the two keys is present.
  static ChannelMode fromJson(const nlohmann::json& json);

  friend bool operator==(const ChannelMode&, const ChannelMode&) = default;

 private:
  struct Specific {
    int channel = 0;
    friend bool operator==(const Specific&, const Specific&) = default;
  };
  struct Sum {
    std::optional<std::vector<int>> channels;
    friend bool operator==(const Sum&, const Sum&) = default;
  };
  explicit ChannelMode(std::variant<Specific, Sum> value) : value_(std::move(value)) {}
  std::variant<Specific, Sum> value_;
};

struct AudioLoadingMode {
  static constexpr double defaultChunkDurationSeconds = 120.0;
  static constexpr int defaultMaxBufferedChunks = 2;
  static AudioLoadingMode fullFile() { return {false}; }
  static AudioLoadingMode incremental(double chunkDurationSeconds = defaultChunkDurationSeconds,
                                      int maxBufferedChunks = defaultMaxBufferedChunks) {
    return {true, chunkDurationSeconds, maxBufferedChunks};
  }
  bool isIncremental = false;
  double chunkDurationSeconds = defaultChunkDurationSeconds;
  int maxBufferedChunks = defaultMaxBufferedChunks;
};

struct AudioInputOptions {
  ChannelMode channelMode = ChannelMode::sumChannels();
  AudioLoadingMode audioLoadingMode = AudioLoadingMode::fullFile();
};

}  // namespace susurra
