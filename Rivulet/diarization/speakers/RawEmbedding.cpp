/*
 * Builds a segment's embedding along two paths: the public constructor normalises its input, while
 * the private one, chosen by the Stored tag, keeps the numbers exactly as given. Reading JSON
 * takes the second path, so a value survives writing and reading unchanged.
 */
#include "Rivulet/diarization/speakers/RawEmbedding.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "Rivulet/diarization/VDSPOperations.hpp"
#include "Rivulet/diarization/speakers/detail/SpeakerJson.hpp"

namespace rivulet {

RawEmbedding::RawEmbedding(platform::Uuid segmentId, std::vector<float> embedding, platform::Date timestamp)
    : segmentId_(segmentId), embedding_(VDSPOperations::l2Normalize(embedding)), timestamp_(timestamp) {}

RawEmbedding::RawEmbedding(Stored, platform::Uuid segmentId, std::vector<float> embedding,
                           platform::Date timestamp)
    : segmentId_(segmentId), embedding_(std::move(embedding)), timestamp_(timestamp) {}

void to_json(nlohmann::ordered_json& json, const RawEmbedding& raw) {
  json = nlohmann::ordered_json::object();
  json["segmentId"] = raw.segmentId_.string();
  json["embedding"] = raw.embedding_;
  json["timestamp"] = raw.timestamp_.secondsSinceReferenceDate;
}

RawEmbedding RawEmbedding::fromJson(const nlohmann::ordered_json& json) {
  // Normalising again could alter the last bits of the floats, and a vector saved with another
  // length would come back rescaled.
  return RawEmbedding(Stored{}, detail::readUuid(json, "segmentId"),
                      detail::readNumbers<float>(json, "embedding"), detail::readDate(json, "timestamp"));
}

}  // namespace rivulet
