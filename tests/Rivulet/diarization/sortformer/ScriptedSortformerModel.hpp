// A stand-in for the streaming Sortformer model that hears tones: every output frame (eight
// mel frames) whose loudest band is low belongs to one slot set, a high one to another,
// silence to none. Its memory inputs are recorded, not used. It can be told to fail once on
// a given call. Plus the synthetic recordings the diarizer tests feed it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "Rivulet/diarization/sortformer/SortformerMainModel.hpp"

namespace rivulet::testing {

class ScriptedSortformerModel : public SortformerMainModel {
 public:
  // Slots a low tone and a high tone light up (0.9 each); the rest stay at 0.02.
  std::vector<int> lowSlots = {0};
  std::vector<int> highSlots = {1};
  std::optional<int> failOnCall;         // 0-based; fails once
  std::function<void(int call)> onCall;  // told of every call before it answers
  int calls = 0;
  std::vector<int> fifoLengths;  // as each call saw them
  std::optional<SortformerEmbeddedConfig> embedded;

  SortformerMainModelOutput runMainModel(std::span<const float> chunk, int chunkLength,
                                         std::span<const float> spkcache, int spkcacheLength,
                                         std::span<const float> fifo, int fifoLength) override;
  std::optional<SortformerEmbeddedConfig> embeddedConfig() const override { return embedded; }
};

// 16 kHz audio: silence, then `seconds` of a sine at `hz` for each (hz, seconds) pair; hz 0
// is silence.
std::vector<float> toneRecording(const std::vector<std::pair<float, float>>& parts);

// Tiny TorchScript models at the real input sizes, written as compiled folders at `path`.
// The streaming one turns each group of eight mel frames into an embedding of its
// loudness, and slot 0 speaks where a cache, FIFO or chunk row is loud. The offline one
// hears tones: an output frame whose loudest band is low lights slot 0, a high one slot 1.
std::filesystem::path writeLoudnessSortformerModel(const std::filesystem::path& path);
std::filesystem::path writeToneOfflineSortformerModel(const std::filesystem::path& path);

}  // namespace rivulet::testing
