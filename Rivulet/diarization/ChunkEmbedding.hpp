// One local speaker of one segmentation chunk of the offline diarizer, with its embedding
// and its PLDA features. A plain value; list lengths are not checked.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace rivulet {

struct ChunkEmbedding {
  std::string speakerId;  // the speaker the chunk speaker was clustered into
  std::int64_t chunkIndex = 0;
  std::int64_t speakerIndex = 0;  // the local speaker slot within the chunk
  double startTimeSeconds = 0;
  double endTimeSeconds = 0;
  std::vector<float> embedding256;
  std::vector<double> rho128;

  friend bool operator==(const ChunkEmbedding&, const ChunkEmbedding&) = default;
};

// Keys are the field names, all required when reading; unknown keys are ignored. Reading
// throws platform::JsonFieldError or nlohmann::json's errors.
void to_json(nlohmann::ordered_json& json, const ChunkEmbedding& chunk);
void from_json(const nlohmann::ordered_json& json, ChunkEmbedding& chunk);

}  // namespace rivulet
