/*
 * Checks the static helpers of SpeakerUtilities through their return values, from a single cosine
 * distance, through the decisions built on distance and duration, to the functions that blend,
 * store, merge and average embeddings. Many values sit on or close to a threshold, so a bound that
 * turns from strict to inclusive fails a row. Refused input is expected as false, an empty
 * optional or an infinite distance, not as an exception.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Rivulet/diarization/speakers/SpeakerUtilities.hpp"

namespace rivulet {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each call draws a random segment id, so entries with equal vectors can still be told apart when
// one is dropped or removed by id.
RawEmbedding raw(std::vector<float> embedding, double at = 0) {
  return RawEmbedding(platform::Uuid::random(), std::move(embedding), platform::Date{at});
}

TEST(SpeakerUtilitiesTest, CosineDistance) {
  struct Case {
    std::vector<float> a, b;
    float expected;
  };
  // The distance is one minus the cosine similarity: 0 for the same direction, 1 for a right
  // angle, 2 for opposite vectors. Where no angle exists (a zero vector, empty input, different
  // lengths) the result is infinity, which loses against any finite distance.
  const std::vector<Case> cases = {
      {{0.3f, -2, 5}, {0.3f, -2, 5}, 0},
      {{0.3f, -2, 5}, {-0.3f, 2, -5}, 2},
      {{1, 0}, {0, 1}, 1},
      {{1, 0}, {-1.0001f, 0}, 2},  // a similarity rounding below -1 still gives 2
      {{1, 0}, {0, 0}, kInf},
      {{}, {}, kInf},
      {{1, 0}, {1}, kInf},
  };
  for (const auto& c : cases) {
    const float distance = SpeakerUtilities::cosineDistance(c.a, c.b);
    if (std::isinf(c.expected)) {
      EXPECT_TRUE(std::isinf(distance));
    } else {
      EXPECT_NEAR(distance, c.expected, 1e-6);
      // The tolerance alone would accept a tiny negative distance, which rounding can cause by
      // lifting the similarity of equal vectors above 1.
      EXPECT_GE(distance, 0);
    }
  }
}

TEST(SpeakerUtilitiesTest, ValidationChecksTheNormBeforeFiniteness) {
  EXPECT_FALSE(SpeakerUtilities::validateEmbedding({}));
  // The default minimum norm lies between this vector and the next: 0.05 twice gives about 0.071
  // and fails, 0.1 twice gives about 0.141 and passes.
  EXPECT_FALSE(SpeakerUtilities::validateEmbedding(std::vector<float>{0.05f, 0.05f}));
  EXPECT_TRUE(SpeakerUtilities::validateEmbedding(std::vector<float>{0.1f, 0.1f}));
  EXPECT_FALSE(SpeakerUtilities::validateEmbedding(std::vector<float>{1, kNaN}));
  EXPECT_FALSE(SpeakerUtilities::validateEmbedding(std::vector<float>{1, kInf}));
  EXPECT_FALSE(SpeakerUtilities::validateEmbedding(std::vector<float>{1, 1}, 1.5f));
}

TEST(SpeakerUtilitiesTest, AssignmentDecisions) {
  struct Case {
    float distance, duration;
    AssignmentConfig config;
    bool assign, update;
    const char* reason;
  };
  const auto desktop = AssignmentConfig::desktop();
  // Distance is judged before duration, so 0.65 with 0.1 seconds reports the distance. A very
  // close 0.1 skips the minimum duration that refuses 0.3 at the same 0.5 seconds. Updating is a
  // separate, tighter choice that needs a distance up to 0.45 and at least 4 seconds. NaN fails
  // every comparison, so it must end as too far and not as a match.
  const std::vector<Case> cases = {
      {0.1f, 0.5f, desktop, true, false, "Very high confidence match"},
      {0.1f, 4.0f, desktop, true, true, "Very high confidence match"},
      {0.3f, 0.5f, desktop, false, false, "Duration too short"},
      {0.5f, 5.0f, desktop, true, false, "Sufficient confidence and duration"},  // 0.5 > 0.45
      {0.45f, 4.0f, desktop, true, true, "Sufficient confidence and duration"},  // both bounds inclusive
      {0.45f, 3.9f, desktop, true, false, "Sufficient confidence and duration"},
      {0.3f, 1.0f, desktop, true, false, "Sufficient confidence and duration"},
      {0.65f, 100.0f, desktop, false, false, "Distance too far"},  // the assignment bound is strict
      {0.65f, 0.1f, desktop, false, false, "Distance too far"},
      {kNaN, 5.0f, desktop, false, false, "Distance too far"},
      {0.6f, 5.0f, AssignmentConfig::mobile(), false, false, "Distance too far"},
  };
  for (const auto& c : cases) {
    const auto decision = SpeakerUtilities::shouldAssignSpeaker(c.distance, c.duration, c.config);
    EXPECT_EQ(decision.shouldAssign, c.assign) << c.distance << " " << c.duration;
    EXPECT_EQ(decision.shouldUpdate, c.update) << c.distance << " " << c.duration;
    EXPECT_EQ(decision.reason, c.reason) << c.distance << " " << c.duration;
  }
  // Confidence is one minus the distance, and it is filled in even for a refused distance such as
  // 0.7.
  EXPECT_NEAR(SpeakerUtilities::shouldAssignSpeaker(0.7f, 9, desktop).confidence, 0.3f, 1e-6);
}

TEST(SpeakerUtilitiesTest, ClosestSpeakerAndCreation) {
  const std::vector<Speaker> candidates = {Speaker("a", "A", {1, 1}), Speaker("b", "B", {1, -1}),
                                           Speaker("c", "C", {1, 0.1f})};
  // a and b are equally far from (1, 0); c is nearer.
  EXPECT_EQ(SpeakerUtilities::findClosestSpeaker(std::vector<float>{1, 0}, candidates).speaker->id(), "c");
  // Without c, both candidates have a cosine of about 0.707 and the earlier one wins, so a later
  // one must be strictly nearer to replace it.
  const std::vector<Speaker> tie(candidates.begin(), candidates.begin() + 2);
  EXPECT_EQ(SpeakerUtilities::findClosestSpeaker(std::vector<float>{1, 0}, tie).speaker->id(), "a");
  const auto none = SpeakerUtilities::findClosestSpeaker(std::vector<float>{1, 0}, {Speaker("z", "Z", {})});
  EXPECT_FALSE(none.speaker.has_value());
  EXPECT_TRUE(std::isinf(none.distance));

  const auto shortCheck =
      SpeakerUtilities::validateSpeakerCreation("7", std::nullopt, 3.9f, std::vector<float>{1, 0});
  EXPECT_FALSE(shortCheck.succeeded());
  EXPECT_EQ(shortCheck.failureReason, "Duration 3.9 < minimum 4.0");
  EXPECT_EQ(SpeakerUtilities::validateSpeakerCreation("7", std::nullopt, 4, std::vector<float>{0.05f, 0})
                .failureReason,
            "Invalid embedding: failed quality checks");
  EXPECT_FALSE(
      SpeakerUtilities::createSpeaker("7", std::nullopt, 3.9f, std::vector<float>{1, 0}).has_value());
  // The stored embedding has unit length: (3, 4) has norm 5, so the second component becomes 4 / 5
  // = 0.8. Without a name, one is made from the id.
  const auto created = SpeakerUtilities::createSpeaker("7", std::nullopt, 4, std::vector<float>{3, 4});
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(created->name, "Speaker 7");
  EXPECT_EQ(created->updateCount, 1);
  EXPECT_FLOAT_EQ(created->currentEmbedding[1], 0.8f);
}

TEST(SpeakerUtilitiesTest, BlendingAndTheRawList) {
  // The last argument is the weight of the current embedding: 1 keeps its direction and 0 takes
  // the new one. The result is scaled to unit length.
  EXPECT_EQ(*SpeakerUtilities::updateEmbedding(std::vector<float>{2, 0}, std::vector<float>{0, 5}, 1),
            (std::vector<float>{1, 0}));
  EXPECT_EQ(*SpeakerUtilities::updateEmbedding(std::vector<float>{2, 0}, std::vector<float>{0, 5}, 0),
            (std::vector<float>{0, 1}));
  EXPECT_FALSE(SpeakerUtilities::updateEmbedding({}, std::vector<float>{0, 5}, 0.5f).has_value());
  EXPECT_FALSE(
      SpeakerUtilities::updateEmbedding(std::vector<float>{1}, std::vector<float>{0, 5}, 0.5f).has_value());

  std::vector<RawEmbedding> list;
  // The sizes lie below, at and above the capacity of 5. One held entry grows to two, too few for
  // a recalculation, and two grow to three, the first size that asks for one.
  for (std::size_t held : {1u, 2u, 5u, 6u}) {
    list.clear();
    for (std::size_t i = 0; i < held; ++i) list.push_back(raw({1, static_cast<float>(i)}));
    const auto added = SpeakerUtilities::addRawEmbedding(list, platform::Uuid::random(),
                                                         std::vector<float>{0, 2}, platform::Date{}, 5);
    ASSERT_TRUE(added.has_value());
    // At or above capacity one entry, the first, goes: a list above capacity stays above it.
    EXPECT_EQ(added->updated.size(), held >= 5 ? held : held + 1) << held;
    EXPECT_EQ(added->shouldRecalculate, added->updated.size() >= 3) << held;
    EXPECT_EQ(added->updated.back().embedding(), (std::vector<float>{0, 1}));
    if (held >= 5) {
      EXPECT_EQ(added->updated.front().segmentId(), list[1].segmentId());
    }
  }
  EXPECT_FALSE(SpeakerUtilities::addRawEmbedding(list, platform::Uuid::random(), std::vector<float>{0, 0},
                                                 platform::Date{}, 5));

  const std::vector<RawEmbedding> one = {raw({1, 0})};
  const auto removal = SpeakerUtilities::removeRawEmbedding(one, one[0].segmentId());
  EXPECT_TRUE(removal.updated.empty());
  EXPECT_TRUE(removal.removed.has_value());
  EXPECT_FALSE(removal.shouldRecalculate);
  const auto missing = SpeakerUtilities::removeRawEmbedding(one, platform::Uuid::random());
  EXPECT_EQ(missing.updated.size(), 1u);
  EXPECT_FALSE(missing.removed.has_value());
}

TEST(SpeakerUtilitiesTest, SegmentUpdatesMergesAndAverages) {
  const auto id = platform::Uuid::random();
  EXPECT_FALSE(SpeakerUtilities::updateSpeakerWithSegment(std::vector<float>{1, 0}, {}, 1, 0.99f,
                                                          std::vector<float>{0, 1}, id, 0.9f, 1.0f));
  const auto noMain =
      SpeakerUtilities::updateSpeakerWithSegment({}, {}, 1, 2, std::vector<float>{0, 3}, id, 0.9f, 1.0f);
  ASSERT_TRUE(noMain.has_value());
  EXPECT_FALSE(noMain->updatedMainEmbedding.has_value());
  EXPECT_EQ(noMain->updatedRawEmbeddings.size(), 1u);
  EXPECT_FLOAT_EQ(noMain->updatedDuration, 3);
  EXPECT_FALSE(noMain->shouldRecalculate);

  struct Case {
    int each;
    std::size_t kept;
    double first;  // timestamp of the first kept entry
  };
  // Thirty entries each make 60 against a limit of 50, so the newest are kept, newest first, and
  // time 59 leads. Ten each fit, and time 0 stays in front.
  for (const Case& c : {Case{30, 50, 59}, Case{10, 20, 0}}) {
    std::vector<RawEmbedding> a, b;
    for (int i = 0; i < c.each; ++i) {
      // Even times go to a and odd ones to b, so the newest 50 (times 10 to 59) hold 25 of each.
      // Their mean (0.5, 0.5) scales to 0.7071 per component.
      a.push_back(raw({1, 0}, 2 * i));
      b.push_back(raw({0, 1}, 2 * i + 1));
    }
    const auto merged = SpeakerUtilities::mergeSpeakers(a, 1, b, 2, 50);
    ASSERT_EQ(merged.mergedRaw.size(), c.kept);
    EXPECT_EQ(merged.mergedRaw.front().timestamp().secondsSinceReferenceDate, c.first);
    EXPECT_FLOAT_EQ(merged.mergedDuration, 3);
    ASSERT_TRUE(merged.newMainEmbedding.has_value());
    EXPECT_NEAR((*merged.newMainEmbedding)[0], 0.70710677f, 1e-6);
  }

  // The first embedding sets the length, and one of another length is skipped. The 256 equal
  // components that remain give 1 / sqrt(256) = 1 / 16 at unit length.
  std::vector<float> wide(256, 1.0f), narrow(192, 5.0f);
  const auto average = SpeakerUtilities::averageEmbeddings({wide, narrow});
  ASSERT_EQ(average->size(), 256u);
  EXPECT_NEAR((*average)[0], 1 / 16.0f, 1e-6);
  EXPECT_FALSE(SpeakerUtilities::averageEmbeddings({}).has_value());
  EXPECT_FALSE(SpeakerUtilities::averageEmbeddings({{}, {1}}).has_value());
}

}  // namespace
}  // namespace rivulet
