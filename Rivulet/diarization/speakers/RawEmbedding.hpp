// One segment's speaker embedding, made unit length when built. An immutable value.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "platform/core/Date.hpp"
#include "platform/core/Uuid.hpp"

namespace rivulet {

class RawEmbedding {
 public:
  RawEmbedding(platform::Uuid segmentId, std::vector<float> embedding, platform::Date timestamp);

  const platform::Uuid& segmentId() const { return segmentId_; }
  const std::vector<float>& embedding() const { return embedding_; }
  const platform::Date& timestamp() const { return timestamp_; }

  // {"segmentId" (canonical upper-case UUID), "embedding", "timestamp" (seconds since
  // 2001-01-01 UTC)}; every key required. Reading restores the embedding as stored, without
  // normalising it, and throws platform::JsonFieldError for a missing or mistyped key.
  friend void to_json(nlohmann::ordered_json& json, const RawEmbedding& raw);
  static RawEmbedding fromJson(const nlohmann::ordered_json& json);

 private:
  struct Stored {};
  RawEmbedding(Stored, platform::Uuid segmentId, std::vector<float> embedding, platform::Date timestamp);

  platform::Uuid segmentId_;
  std::vector<float> embedding_;
  platform::Date timestamp_;
};

}  // namespace rivulet
