/*
 * Keeps a speaker's main embedding in step with its list of raw embeddings. Adding, removing and
 * merging change the list first and then call recalculateMainEmbedding, which rebuilds the mean
 * from whatever the list holds. updateMainEmbedding goes through the same path and then blends the
 * new segment in on top. Reading JSON bypasses these operations and assigns the fields directly.
 * Code that edits the public list itself has to call recalculateMainEmbedding afterwards.
 */
#include "Rivulet/diarization/speakers/Speaker.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "Rivulet/diarization/VDSPOperations.hpp"
#include "Rivulet/diarization/speakers/SendableSpeaker.hpp"
#include "Rivulet/diarization/speakers/detail/SpeakerJson.hpp"
#include "platform/core/Clock.hpp"

namespace rivulet {
namespace {

// Vectors this weak carry no voice (an all-zero or nearly silent embedding).
bool carriesVoice(const std::vector<float>& embedding) {
  return VDSPOperations::sumOfSquares(embedding) > 0.01f;
}

}  // namespace

platform::Date speakerClockNow() { return platform::Clock::system()->now(); }

Speaker::Speaker(std::optional<std::string> id, std::optional<std::string> name,
                 const std::vector<float>& currentEmbedding, float duration,
                 std::optional<platform::Date> createdAt, std::optional<platform::Date> updatedAt,
                 bool isPermanent)
    : currentEmbedding(VDSPOperations::l2Normalize(currentEmbedding)),
      duration(duration),
      isPermanent(isPermanent),
      id_(id ? std::move(*id) : platform::Uuid::random().string()) {
  // The clock is read once, so a speaker built without dates has exactly equal creation and update
  // dates.
  const platform::Date now = speakerClockNow();
  this->name = name ? std::move(*name) : id_;
  this->createdAt = createdAt.value_or(now);
  this->updatedAt = updatedAt.value_or(now);
}

void Speaker::addRawEmbedding(const RawEmbedding& raw) {
  if (!carriesVoice(raw.embedding())) return;
  // One entry at most is dropped, so a list of 60 read from JSON stays at 60 rather than shrinking
  // to the limit.
  if (rawEmbeddings.size() >= kMaxRawEmbeddings) rawEmbeddings.erase(rawEmbeddings.begin());
  rawEmbeddings.push_back(raw);
  recalculateMainEmbedding();
}

std::optional<RawEmbedding> Speaker::removeRawEmbedding(const platform::Uuid& segmentId) {
  const auto found = std::find_if(rawEmbeddings.begin(), rawEmbeddings.end(),
                                  [&](const RawEmbedding& raw) { return raw.segmentId() == segmentId; });
  if (found == rawEmbeddings.end()) return std::nullopt;
  RawEmbedding removed = *found;
  rawEmbeddings.erase(found);
  // When the last raw embedding has gone, this call returns early: the main embedding and the
  // update date stay as they were.
  recalculateMainEmbedding();
  return removed;
}

void Speaker::recalculateMainEmbedding() {
  if (rawEmbeddings.empty()) return;
  const std::size_t dimension = rawEmbeddings.front().embedding().size();
  if (dimension == 0) return;
  std::vector<float> sum(dimension, 0.0f);
  std::size_t count = 0;
  for (const auto& raw : rawEmbeddings) {
    // A vector of another length cannot be added element by element, so it is left out of both sum
    // and count. The first entry matches itself, which keeps the later division from being by
    // zero.
    if (raw.embedding().size() != dimension) continue;
    for (std::size_t i = 0; i < dimension; ++i) sum[i] += raw.embedding()[i];
    ++count;
  }
  for (float& value : sum) value /= static_cast<float>(count);
  currentEmbedding = VDSPOperations::l2Normalize(sum);
  updatedAt = speakerClockNow();
}

void Speaker::updateMainEmbedding(float seconds, const std::vector<float>& embedding,
                                  const platform::Uuid& segmentId, float alpha) {
  // The strength is judged on the input as given; once scaled to unit length, a weak vector could
  // no longer be told from a strong one.
  if (!carriesVoice(embedding)) return;
  const std::vector<float> unit = VDSPOperations::l2Normalize(embedding);
  // This already resets the main embedding to the mean including the new segment, so the blend
  // below starts from that mean. With one raw (1, 0), a new (0, 1) and alpha 0.9, the mean is
  // (0.707, 0.707), the blend (0.636, 0.736), and the unit result about (0.654, 0.757).
  addRawEmbedding(RawEmbedding(segmentId, unit, speakerClockNow()));
  if (currentEmbedding.size() == unit.size()) {
    std::vector<float> blend(unit.size());
    for (std::size_t i = 0; i < unit.size(); ++i) {
      const float kept = alpha * currentEmbedding[i];
      const float added = (1.0f - alpha) * unit[i];
      blend[i] = kept + added;
    }
    currentEmbedding = VDSPOperations::l2Normalize(blend);
  }
  duration += seconds;
  updatedAt = speakerClockNow();
  updateCount += 1;
}

void Speaker::mergeWith(const Speaker& other, const std::optional<std::string>& keepName) {
  std::vector<RawEmbedding> joined = rawEmbeddings;
  joined.insert(joined.end(), other.rawEmbeddings.begin(), other.rawEmbeddings.end());
  if (joined.size() > kMaxRawEmbeddings) {
    // Newest first, so the cut below removes the oldest. The sort is stable: among equal
    // timestamps this speaker's entries come before the other's and are kept first.
    std::stable_sort(joined.begin(), joined.end(), [](const RawEmbedding& a, const RawEmbedding& b) {
      return a.timestamp() > b.timestamp();
    });
    joined.erase(joined.begin() + kMaxRawEmbeddings, joined.end());
  }
  const std::int64_t otherUpdates = other.updateCount;
  const float otherDuration = other.duration;
  rawEmbeddings = std::move(joined);
  duration = otherDuration + duration;
  if (keepName) name = *keepName;
  // Only raw embeddings count here. If this speaker has none, its main embedding is rebuilt from
  // the other's alone; if neither has any, it stays.
  recalculateMainEmbedding();
  updatedAt = speakerClockNow();
  updateCount += otherUpdates;
}

SendableSpeaker Speaker::toSendable() const { return SendableSpeaker(*this); }

void to_json(nlohmann::ordered_json& json, const Speaker& speaker) {
  json = nlohmann::ordered_json::object();
  json["id"] = speaker.id_;
  json["name"] = speaker.name;
  json["currentEmbedding"] = speaker.currentEmbedding;
  json["duration"] = speaker.duration;
  json["createdAt"] = speaker.createdAt.secondsSinceReferenceDate;
  json["updatedAt"] = speaker.updatedAt.secondsSinceReferenceDate;
  json["updateCount"] = speaker.updateCount;
  // ordered_json stores its members in a vector, so adding a further key may move them. The
  // reference must be used up before "isPermanent" is written.
  auto& raws = json["rawEmbeddings"] = nlohmann::ordered_json::array();
  for (const auto& raw : speaker.rawEmbeddings) raws.push_back(raw);
  json["isPermanent"] = speaker.isPermanent;
}

Speaker Speaker::fromJson(const nlohmann::ordered_json& json) {
  // The constructor is needed to set the private id; the empty embedding and the current dates it
  // leaves are replaced below by the stored values, without normalising.
  Speaker speaker(detail::readString(json, "id"), detail::readString(json, "name"), {});
  speaker.currentEmbedding = detail::readNumbers<float>(json, "currentEmbedding");
  speaker.duration = static_cast<float>(detail::readNumber(json, "duration"));
  speaker.createdAt = detail::readDate(json, "createdAt");
  speaker.updatedAt = detail::readDate(json, "updatedAt");
  speaker.updateCount = detail::readInteger(json, "updateCount");
  const auto& raws = detail::member(json, "rawEmbeddings");
  detail::requireKind(raws.is_array(), raws, "rawEmbeddings", "an array of objects");
  for (const auto& raw : raws) speaker.rawEmbeddings.push_back(RawEmbedding::fromJson(raw));
  speaker.isPermanent = detail::readBool(json, "isPermanent");
  return speaker;
}

}  // namespace rivulet
