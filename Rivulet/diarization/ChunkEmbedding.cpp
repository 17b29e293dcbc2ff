/*
 * Converts a chunk embedding to and from JSON through one table that pairs a key with a member
 * pointer. Writing and reading both walk that table, so a key cannot differ between the two
 * directions.
 */
#include "Rivulet/diarization/ChunkEmbedding.hpp"

#include <nlohmann/json.hpp>
#include <tuple>

#include "Rivulet/core/JsonFields.hpp"

namespace rivulet {

namespace {

// A member added to the struct is not stored until it has an entry here. Renaming a key makes JSON
// written under the old one unreadable, since reading requires the keys.
constexpr std::tuple kFields{detail::field("speakerId", &ChunkEmbedding::speakerId),
                             detail::field("chunkIndex", &ChunkEmbedding::chunkIndex),
                             detail::field("speakerIndex", &ChunkEmbedding::speakerIndex),
                             detail::field("startTimeSeconds", &ChunkEmbedding::startTimeSeconds),
                             detail::field("endTimeSeconds", &ChunkEmbedding::endTimeSeconds),
                             detail::field("embedding256", &ChunkEmbedding::embedding256),
                             detail::field("rho128", &ChunkEmbedding::rho128)};

}  // namespace

void to_json(nlohmann::ordered_json& json, const ChunkEmbedding& chunk) {
  detail::writeFields(json, chunk, kFields);
}

void from_json(const nlohmann::ordered_json& json, ChunkEmbedding& chunk) {
  detail::readFields(json, chunk, kFields);
}

}  // namespace rivulet
