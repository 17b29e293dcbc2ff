// One known voice of the online diarizer: an id and display name, a main embedding that
// represents the voice, the recent segment embeddings it is the mean of, the speech time
// attributed to it and its bookkeeping. A value: operations change the copy they are
// applied to. Two speakers are equal exactly when their ids are. Thread-compatible.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/diarization/speakers/RawEmbedding.hpp"
#include "platform/core/Date.hpp"
#include "platform/core/Uuid.hpp"

namespace rivulet {

class SendableSpeaker;

class Speaker {
 public:
  // The most raw embeddings addRawEmbedding keeps and mergeWith leaves.
  static constexpr std::size_t kMaxRawEmbeddings = 50;

  // Without an id a random UUID's text is the id; without a name the id is the name; the
  // embedding is made unit length; absent dates become now. `updateCount` starts at 1 and
  // the raw embeddings empty.
  Speaker(std::optional<std::string> id, std::optional<std::string> name,
          const std::vector<float>& currentEmbedding, float duration = 0,
          std::optional<platform::Date> createdAt = std::nullopt,
          std::optional<platform::Date> updatedAt = std::nullopt, bool isPermanent = false);

  const std::string& id() const { return id_; }

  std::string name;
  std::vector<float> currentEmbedding;  // unit length whenever an operation here set it
  float duration = 0;                   // seconds of speech attributed
  platform::Date createdAt;
  platform::Date updatedAt;
  std::int64_t updateCount = 1;
  // The recent segment embeddings. The operations here keep at most kMaxRawEmbeddings; a list
  // set directly or read back may hold more.
  std::vector<RawEmbedding> rawEmbeddings;
  bool isPermanent = false;  // protected from removal and merging where callers ask

  // Appends `raw` (dropping the first entry when 50 or more are held) and recalculates the
  // main embedding. Does nothing at all unless the embedding's sum of squares exceeds 0.01.
  void addRawEmbedding(const RawEmbedding& raw);
  // Removes the first raw embedding of that segment and recalculates; nullopt, and nothing
  // changed, when there is none.
  std::optional<RawEmbedding> removeRawEmbedding(const platform::Uuid& segmentId);
  // The main embedding becomes the unit-length mean of the raw embeddings that have the first
  // one's length; nothing changes without raw embeddings or with an empty first one.
  void recalculateMainEmbedding();
  // Adds the segment's unit embedding as a raw embedding, then blends: main = alpha * main +
  // (1 - alpha) * new, made unit length; adds `seconds` and counts the update. Does nothing
  // at all unless the embedding's sum of squares exceeds 0.01.
  void updateMainEmbedding(float seconds, const std::vector<float>& embedding,
                           const platform::Uuid& segmentId, float alpha);
  // Folds `other` in: raw embeddings joined (the 50 newest when more), durations and update
  // counts added, the main embedding recalculated, the name replaced by `keepName` when
  // given. The id, creation date and permanence stay.
  void mergeWith(const Speaker& other, const std::optional<std::string>& keepName);

  SendableSpeaker toSendable() const;

  friend bool operator==(const Speaker& a, const Speaker& b) { return a.id_ == b.id_; }

  // Keys are the field names ("id", "name", "currentEmbedding", "duration", "createdAt",
  // "updatedAt", "updateCount", "rawEmbeddings", "isPermanent"); dates are seconds since
  // 2001-01-01 UTC. Reading restores every value as stored and throws
  // platform::JsonFieldError for a missing or mistyped key.
  friend void to_json(nlohmann::ordered_json& json, const Speaker& speaker);
  static Speaker fromJson(const nlohmann::ordered_json& json);

 private:
  std::string id_;
};

// The current date and time, as the speaker operations stamp it.
platform::Date speakerClockNow();

}  // namespace rivulet

template <>
struct std::hash<rivulet::Speaker> {
  std::size_t operator()(const rivulet::Speaker& speaker) const noexcept {
    return std::hash<std::string>()(speaker.id());
  }
};
