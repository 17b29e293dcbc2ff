/*
 * Checks the speaker record on its own: how it is built, how raw embeddings feed its main
 * embedding, how two records merge, and how it converts to a numeric id and to JSON. Raw
 * embeddings pass a strength gate into a bounded list, and the main embedding is recalculated as
 * the unit-length mean of that list. Some tests write to the public fields directly to set up
 * states the methods would not produce, such as an overfull list or a main embedding that is not
 * unit length.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "Rivulet/diarization/speakers/SendableSpeaker.hpp"
#include "Rivulet/diarization/speakers/Speaker.hpp"
#include "platform/core/JsonFieldError.hpp"

namespace rivulet {
namespace {

RawEmbedding raw(std::vector<float> embedding, double at = 0) {
  return RawEmbedding(platform::Uuid::random(), std::move(embedding), platform::Date{at});
}

// A raw embedding holding `embedding` as stored, without the normalising constructor.
RawEmbedding stored(std::vector<float> embedding) {
  // Starts from the JSON of a valid raw embedding and swaps the values, because reading back keeps
  // them as they are. This is how weak or non-unit vectors reach the code under test.
  nlohmann::ordered_json json = raw({1, 0});
  json["embedding"] = embedding;
  return RawEmbedding::fromJson(json);
}

TEST(SpeakerTest, ConstructionFillsIdNameDatesAndNormalises) {
  const Speaker anonymous(std::nullopt, std::nullopt, {3, 4});
  EXPECT_EQ(anonymous.id().size(), 36u);
  EXPECT_TRUE(platform::Uuid::parse(anonymous.id()).has_value());
  EXPECT_EQ(anonymous.id(), platform::Uuid::parse(anonymous.id())->string());  // upper case
  EXPECT_EQ(anonymous.name, anonymous.id());
  EXPECT_EQ(anonymous.createdAt, anonymous.updatedAt);
  EXPECT_EQ(anonymous.updateCount, 1);
  EXPECT_TRUE(anonymous.rawEmbeddings.empty());
  EXPECT_FLOAT_EQ(anonymous.currentEmbedding[0], 0.6f);
  EXPECT_FLOAT_EQ(anonymous.currentEmbedding[1], 0.8f);
  // An empty embedding has no length to divide by and stays empty.
  EXPECT_TRUE(Speaker("1", "a", {}).currentEmbedding.empty());
  // Identity is the id alone.
  const Speaker a("7", "A", {1, 0}), b("7", "B", {0, 1});
  EXPECT_EQ(a, b);
  // The set collapses the two only if the hash, like equality, rests on the id alone.
  EXPECT_EQ((std::unordered_set<Speaker>{a, b}).size(), 1u);
}

TEST(SpeakerTest, RawEmbeddingsPassTheGateAndFeedTheMean) {
  Speaker speaker("1", "one", {1, 0}, 0, platform::Date{5}, platform::Date{5});
  // Too weak to carry a voice: nothing changes, not even the update time.
  for (const auto& weak : {raw({0, 0}), stored({0.05f, 0.05f})}) {
    // 0.05 squared twice is 0.005, below the gate. Built with raw, the same direction would become
    // a unit vector and pass.
    speaker.addRawEmbedding(weak);
    EXPECT_TRUE(speaker.rawEmbeddings.empty());
    EXPECT_EQ(speaker.updatedAt, platform::Date{5});
  }
  speaker.addRawEmbedding(stored({0.1f, 0.1f}));  // sum of squares 0.02 passes
  EXPECT_EQ(speaker.rawEmbeddings.size(), 1u);
  // Clearing the list by hand keeps this weak vector out of the means checked next, which are
  // taken over the list.
  speaker.rawEmbeddings.clear();

  speaker.addRawEmbedding(raw({1, 0}));
  speaker.addRawEmbedding(raw({0, 1}));
  // The mean (0.5, 0.5) is scaled to unit length. The {1, 0} given at construction has no part in
  // it, or the first value would be about 0.894.
  EXPECT_FLOAT_EQ(speaker.currentEmbedding[0], 0.70710677f);
  EXPECT_FLOAT_EQ(speaker.currentEmbedding[1], 0.70710677f);
  speaker.addRawEmbedding(raw({0, 0, 1}));  // kept, but another length stays out of the mean
  EXPECT_EQ(speaker.rawEmbeddings.size(), 3u);
  EXPECT_FLOAT_EQ(speaker.currentEmbedding[0], 0.70710677f);

  // With the 3 already there, 60 more pass the limit. The newest stays at the back: (1, 59) at
  // unit length starts with 1 / sqrt(1 + 59 * 59).
  for (int i = 0; i < 60; ++i) speaker.addRawEmbedding(raw({1, static_cast<float>(i)}));
  EXPECT_EQ(speaker.rawEmbeddings.size(), Speaker::kMaxRawEmbeddings);
  EXPECT_FLOAT_EQ(speaker.rawEmbeddings.back().embedding()[0], 1 / std::sqrt(1.0f + 59 * 59));
}

TEST(SpeakerTest, RemovingARawEmbedding) {
  Speaker speaker("1", "one", {1, 0}, 0, platform::Date{5}, platform::Date{5});
  EXPECT_FALSE(speaker.removeRawEmbedding(platform::Uuid::random()).has_value());
  EXPECT_EQ(speaker.updatedAt, platform::Date{5});
  const RawEmbedding only = raw({0, 1});
  speaker.addRawEmbedding(only);
  const auto embedding = speaker.currentEmbedding;
  const auto updated = speaker.updatedAt;
  const auto removed = speaker.removeRawEmbedding(only.segmentId());
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->segmentId(), only.segmentId());
  EXPECT_TRUE(speaker.rawEmbeddings.empty());
  EXPECT_EQ(speaker.currentEmbedding, embedding);  // an empty list recalculates nothing
  EXPECT_EQ(speaker.updatedAt, updated);
}

TEST(SpeakerTest, UpdatingTheMainEmbeddingBlendsWithTheRecalculatedMean) {
  struct Case {
    float alpha;
    float x, y;
  };
  // alpha weighs the mean of the three raw embeddings, (2, 1) / sqrt(5), not the old main one.
  for (const Case& c : {Case{1.0f, 2 / std::sqrt(5.0f), 1 / std::sqrt(5.0f)}, Case{0.0f, 0, 1}}) {
    Speaker speaker("1", "one", {1, 0}, 2.0f);
    speaker.addRawEmbedding(raw({1, 0}));
    speaker.addRawEmbedding(raw({1, 0}));
    // The new embedding is normalised to (0, 1) and joins the raw list before the mean is taken:
    // (1, 0) twice and (0, 1) once point along (2, 1). An alpha of 1 gives that mean, about
    // (0.894, 0.447), and 0 gives the new embedding alone.
    speaker.updateMainEmbedding(1.5f, {0, 3}, platform::Uuid::random(), c.alpha);
    EXPECT_NEAR(speaker.currentEmbedding[0], c.x, 1e-6) << c.alpha;
    EXPECT_NEAR(speaker.currentEmbedding[1], c.y, 1e-6) << c.alpha;
    EXPECT_FLOAT_EQ(speaker.duration, 3.5f);
    EXPECT_EQ(speaker.updateCount, 2);
    EXPECT_EQ(speaker.rawEmbeddings.size(), 3u);
  }
  Speaker speaker("1", "one", {1, 0}, 2.0f);
  for (const std::vector<float>& weak : {std::vector<float>{0, 0}, std::vector<float>{0.05f, 0.05f}}) {
    // A weak embedding is dropped whole, so its duration and the update are not counted either.
    speaker.updateMainEmbedding(1.0f, weak, platform::Uuid::random(), 0.5f);
    EXPECT_FLOAT_EQ(speaker.duration, 2.0f);
    EXPECT_EQ(speaker.updateCount, 1);
  }
  speaker.updateMainEmbedding(1.0f, {0.1f, 0.1f}, platform::Uuid::random(), 0.5f);
  EXPECT_EQ(speaker.updateCount, 2);
}

TEST(SpeakerTest, MergingKeepsTheNewestFiftyAndAddsTheCounts) {
  struct Case {
    int each;
    std::size_t kept;
    bool newestFirst;
  };
  // 30 each make 60, over the limit: the list is sorted newest first and cut to times 59 down to
  // 10. 20 each make 40, which fits, so b's list is just appended unsorted, with time 0 at index 0
  // and b's first, time 1, at index 20.
  for (const Case& c : {Case{30, 50, true}, Case{20, 40, false}}) {
    Speaker a("1", "A", {1, 0}), b("2", "B", {0, 1});
    a.duration = 1;
    b.duration = 2;
    a.updateCount = 3;
    b.updateCount = 4;
    // a holds the even times, b the odd ones.
    for (int i = 0; i < c.each; ++i) {
      a.rawEmbeddings.push_back(raw({1, 0}, 2 * i));
      b.rawEmbeddings.push_back(raw({0, 1}, 2 * i + 1));
    }
    a.mergeWith(b, std::nullopt);
    ASSERT_EQ(a.rawEmbeddings.size(), c.kept);
    if (c.newestFirst) {
      for (std::size_t i = 0; i < c.kept; ++i)
        EXPECT_EQ(a.rawEmbeddings[i].timestamp().secondsSinceReferenceDate,
                  2 * c.each - 1 - static_cast<int>(i));
    } else {
      EXPECT_EQ(a.rawEmbeddings[0].timestamp().secondsSinceReferenceDate, 0);
      EXPECT_EQ(a.rawEmbeddings[c.each].timestamp().secondsSinceReferenceDate, 1);
    }
    EXPECT_FLOAT_EQ(a.duration, 3);
    EXPECT_EQ(a.updateCount, 7);
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.id(), "1");
  }
  Speaker self("1", "A", {1, 0}, 2.0f);
  // Source and target may be one object: its duration 2 and its count 1 are then added to
  // themselves.
  self.mergeWith(self, "Renamed");
  EXPECT_FLOAT_EQ(self.duration, 4.0f);
  EXPECT_EQ(self.updateCount, 2);
  EXPECT_EQ(self.name, "Renamed");
}

TEST(SpeakerTest, SendableIdsAndLabels) {
  struct Case {
    const char* id;
    std::optional<std::int64_t> numeric;
  };
  // An id converts if its whole text is a signed 64-bit number: at most one sign, at least one
  // digit, nothing after it, no overflow. The smallest value has no positive counterpart, so
  // reading the digits as a positive number and negating afterwards would fail.
  const Case cases[] = {{"12", 12},
                        {"+12", 12},
                        {"-7", -7},
                        {"-9223372036854775808", INT64_MIN},
                        {"12a", std::nullopt},
                        {"+", std::nullopt},
                        {"", std::nullopt},
                        {"+-1", std::nullopt},
                        {"99999999999999999999", std::nullopt}};
  for (const auto& c : cases) {
    const SendableSpeaker sendable = Speaker(std::string(c.id), "n", {1}).toSendable();
    if (c.numeric) {
      EXPECT_EQ(sendable.id(), *c.numeric) << c.id;
    } else {
      // Other ids get a number derived from the id alone: name and embedding differ here, yet the
      // results must match and not be negative.
      EXPECT_GE(sendable.id(), 0) << c.id;
      EXPECT_EQ(sendable.id(), Speaker(std::string(c.id), "m", {2}).toSendable().id()) << c.id;
    }
  }
  EXPECT_EQ(SendableSpeaker(3, "", 0, {}, {}, {}).label(), "Speaker #3");
  EXPECT_EQ(SendableSpeaker(3, "Ann", 0, {}, {}, {}).label(), "Ann");
}

TEST(SpeakerTest, JsonKeepsStoredValuesAsTheyAre) {
  Speaker speaker("4", "Four", {1, 0}, 2.5f, platform::Date{100}, platform::Date{200}, true);
  // Pushed directly to get past the limit of 50: reading must neither trim the list, normalise its
  // vectors nor recalculate the main embedding from it.
  for (int i = 0; i < 52; ++i) speaker.rawEmbeddings.push_back(stored({0.5f, 0.5f}));
  speaker.currentEmbedding = {3, 4};  // not unit length
  speaker.updateCount = 9;
  nlohmann::ordered_json json = speaker;
  json["unknown"] = 1;
  const Speaker read = Speaker::fromJson(json);
  EXPECT_EQ(read.id(), "4");
  EXPECT_EQ(read.name, "Four");
  EXPECT_EQ(read.currentEmbedding, (std::vector<float>{3, 4}));
  EXPECT_FLOAT_EQ(read.duration, 2.5f);
  EXPECT_EQ(read.createdAt, platform::Date{100});
  EXPECT_EQ(read.updatedAt, platform::Date{200});
  EXPECT_EQ(read.updateCount, 9);
  ASSERT_EQ(read.rawEmbeddings.size(), 52u);
  EXPECT_EQ(read.rawEmbeddings[0].segmentId(), speaker.rawEmbeddings[0].segmentId());
  EXPECT_EQ(read.rawEmbeddings[0].embedding(), (std::vector<float>{0.5f, 0.5f}));
  EXPECT_TRUE(read.isPermanent);
  EXPECT_EQ(json["rawEmbeddings"][0]["segmentId"], speaker.rawEmbeddings[0].segmentId().string());
  // These keys have no default on reading, not even the flag or the list; the unknown key added
  // above is ignored.
  for (const char* key : {"isPermanent", "rawEmbeddings", "createdAt"}) {
    auto missing = json;
    missing.erase(key);
    EXPECT_THROW(Speaker::fromJson(missing), platform::JsonFieldError) << key;
  }
  auto badUuid = json;
  // A bad value inside a nested raw embedding surfaces as the same error type.
  badUuid["rawEmbeddings"][0]["segmentId"] = "not-a-uuid";
  EXPECT_THROW(Speaker::fromJson(badUuid), platform::JsonFieldError);
}

}  // namespace
}  // namespace rivulet
