// The CAM++ speaker embedder: one unit-length 192-value embedding for a stretch of 16 kHz mono
// speech, compared by cosine similarity. Thread-safe: one embedding at a time per embedder.
#pragma once

#include <filesystem>
#include <span>
#include <stop_token>
#include <vector>

#include "Rivulet/diarization/campplus/CampPlusModels.hpp"
#include "platform/core/Mutex.hpp"

namespace rivulet {

class CampPlusEmbedder {
 public:
  static constexpr int embeddingDim = 192;

  explicit CampPlusEmbedder(CampPlusModels models);
  static CampPlusEmbedder load(const ProgressHandler& progressHandler = {}, std::stop_token stop = {});

  CampPlusEmbedder(CampPlusEmbedder&&) = delete;

  // The file read whole at 16 kHz mono, then as below. Audio errors pass through.
  std::vector<float> embed(const std::filesystem::path& audioFile);
  // The model's embedding divided by its length (by 1e-9 when the length is at most that, so
  // an all-zero embedding stays zeros). Throws ASRError::processingFailed when a model output
  // is missing, and the models' own errors.
  std::vector<float> embed(std::span<const float> audio);

  // The sum of products over the shorter list: the cosine of two unit-length embeddings.
  static float cosine(std::span<const float> first, std::span<const float> second);

 private:
  const CampPlusModels models_;
  platform::Mutex operation_;
};

}  // namespace rivulet
