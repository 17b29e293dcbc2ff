#include "Rivulet/diarization/ChunkEmbedding.hpp"

#include <nlohmann/json.hpp>

#include "Rivulet/core/JsonFields.hpp"
#include "Rivulet/diarization/detail/JsonNumbers.hpp"

namespace rivulet {

void to_json(nlohmann::ordered_json& json, const ChunkEmbedding& chunk) {
  json = nlohmann::ordered_json::object();
  json["speakerId"] = chunk.speakerId;
  json["chunkIndex"] = chunk.chunkIndex;
  json["speakerIndex"] = chunk.speakerIndex;
  json["startTimeSeconds"] = chunk.startTimeSeconds;
  json["endTimeSeconds"] = chunk.endTimeSeconds;
  json["embedding256"] = chunk.embedding256;
  json["rho128"] = chunk.rho128;
}

void from_json(const nlohmann::ordered_json& json, ChunkEmbedding& chunk) {
  ChunkEmbedding read;
  read.speakerId = detail::readString(json, "speakerId");
  read.chunkIndex = detail::readInteger(json, "chunkIndex");
  read.speakerIndex = detail::readInteger(json, "speakerIndex");
  read.startTimeSeconds = detail::readNumber(json, "startTimeSeconds");
  read.endTimeSeconds = detail::readNumber(json, "endTimeSeconds");
  read.embedding256 = detail::readNumbers<float>(json, "embedding256");
  read.rho128 = detail::readNumbers<double>(json, "rho128");
  chunk = std::move(read);
}

}  // namespace rivulet
