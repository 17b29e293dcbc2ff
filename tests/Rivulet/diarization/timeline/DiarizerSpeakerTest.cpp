/*
 * Covers the value types under the timeline: segment arithmetic, the activity conversion, the two
 * segment lists of a speaker record, and the conversion between seconds and frames in the
 * configuration. A segment is a half-open frame range, and a record holds finalized and tentative
 * segments apart. The speaker test is one long sequence in which each step relies on the lists
 * left by the step before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "Rivulet/diarization/timeline/DiarizerSpeaker.hpp"
#include "Rivulet/diarization/timeline/DiarizerTimelineConfig.hpp"
#include "Rivulet/diarization/timeline/DiarizerTimelineError.hpp"

namespace rivulet {
namespace {

// A frame lasts half a second here, so times in seconds are half the frame numbers.
DiarizerSegment segment(std::int64_t start, std::int64_t end, bool finalized = true, float activity = 1) {
  return DiarizerSegment(0, start, end, finalized, 0.5f, activity);
}

TEST(DiarizerSegmentTest, OrderEqualityOverlapAndAbsorb) {
  // Equality looks at neither the finalized flag nor the activity, so comparing lists of segments
  // does not prove that these agree.
  EXPECT_EQ(segment(1, 4, true, 0.2f), segment(1, 4, false, 0.9f));
  EXPECT_LT(segment(1, 3), segment(1, 4));
  EXPECT_LT(segment(0, 9), segment(1, 2));
  EXPECT_TRUE(segment(0, 5).overlaps(segment(5, 10)));
  EXPECT_FALSE(segment(0, 4).overlaps(segment(5, 10)));

  auto a = segment(0, 2, true, 1.0f);
  // Activity is weighted by segment length and the gap from 2 to 4 has no weight: (2 + 3) / 8 =
  // 0.625. Two empty segments have no weight at all, and the result is 0 instead of a division by
  // zero.
  a.absorb(segment(4, 10, true, 0.5f));
  EXPECT_EQ(a.startFrame, 0);
  EXPECT_EQ(a.endFrame, 10);
  EXPECT_FLOAT_EQ(a.activity, (1.0f * 2 + 0.5f * 6) / 8);
  auto empty = segment(3, 3, true, 0.7f);
  empty.absorb(segment(1, 1, true, 0.4f));
  EXPECT_EQ(empty.activity, 0);
  EXPECT_EQ(empty.startFrame, 1);
  EXPECT_EQ(empty.endFrame, 3);

  // Times are converted one by one and not put in order, so a start after the end survives as
  // frames 3 and 2.
  const auto timed = DiarizerSegment::fromTimes(0, 1.25f, 0.75f, true, 0.5f, 1);
  EXPECT_EQ(timed.startFrame, 3);  // 2.5 rounds away from zero
  EXPECT_EQ(timed.endFrame, 2);
  EXPECT_THROW(DiarizerSegment::fromTimes(0, 1.0f, 2.0f, true, 0.0f, 1), DiarizerTimelineError);
  EXPECT_EQ(segment(2, 6).speakerLabel(), "Speaker 0");
  EXPECT_FLOAT_EQ(segment(2, 6).duration(), 2.0f);
  EXPECT_FLOAT_EQ(segment(2, 6).startTime(), 1.0f);
}

TEST(DiarizerSegmentTest, ActivityEvaluation) {
  // The log-odds of 0 and 1 would be infinite, so the ends are held finite: the low one is about
  // ln(1e-6) = -13.8155.
  EXPECT_NEAR(evaluateActivity(DiarizerActivityType::logits, 0), -13.8155f, 1e-3);
  EXPECT_NEAR(evaluateActivity(DiarizerActivityType::logits, 1), 13.8023f, 2e-2);
  EXPECT_EQ(evaluateActivity(DiarizerActivityType::logits, 0.5f), 0);
  EXPECT_EQ(evaluateActivity(DiarizerActivityType::sigmoids, 0.37f), 0.37f);
}

TEST(DiarizerSpeakerTest, ListsPopsAndRollback) {
  DiarizerSpeaker speaker(0);
  EXPECT_EQ(speaker.description(), "Speaker 0");
  speaker.append(segment(0, 2, true));
  speaker.append(segment(4, 5, false));
  speaker.appendFinalized(segment(6, 7, false));  // the list named, whatever the flag
  EXPECT_EQ(speaker.finalizedSegmentCount(), 2u);
  EXPECT_EQ(speaker.numSpeechFrames(), 4);
  EXPECT_FLOAT_EQ(speaker.tentativeSpeechDuration(), 0.5f);
  // The tentative list is asked first, even though the finalized segment [6, 7) lies later in
  // time.
  EXPECT_EQ(speaker.lastSegment()->startFrame, 4);

  const auto snapshot = speaker.takeSnapshot();
  EXPECT_FALSE(speaker.popLastIf([](const DiarizerSegment&) { return false; }));
  EXPECT_EQ(speaker.segmentCount(), 3u);
  EXPECT_THROW(speaker.popLastIf([](const DiarizerSegment&) -> bool { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(speaker.segmentCount(), 3u);
  EXPECT_EQ(speaker.popLast()->startFrame, 4);
  EXPECT_EQ(speaker.popLast()->startFrame, 6);  // the tentative list is empty now
  EXPECT_EQ(speaker.popLast(true)->startFrame, 0);
  EXPECT_FALSE(speaker.popLast());

  speaker.rename(std::optional<std::string>("Ada"));
  // The flag decides about the name alone: the segments come back from the snapshot in both calls.
  speaker.rollback(snapshot, true);
  EXPECT_EQ(speaker.segmentCount(), 3u);
  EXPECT_EQ(speaker.name(), "Ada");
  speaker.rollback(snapshot, false);
  EXPECT_EQ(speaker.name(), std::nullopt);

  speaker.finalize();
  EXPECT_EQ(speaker.tentativeSegmentCount(), 0u);
  EXPECT_FALSE(speaker.finalizedSegments().back().isFinalized);
  const DiarizerSpeaker copy(speaker.takeSnapshot());
  EXPECT_NE(copy.id(), speaker.id());
  EXPECT_EQ(copy.finalizedSegments(), speaker.finalizedSegments());
  speaker.reset();
  EXPECT_FALSE(speaker.hasSegments());
}

TEST(DiarizerTimelineConfigTest, PresetsAndSecondsViews) {
  const auto neutral = DiarizerTimelineConfig::defaults(2, 0.1f);
  EXPECT_EQ(neutral.onsetThreshold, 0.5f);
  EXPECT_EQ(neutral.offsetThreshold, 0.5f);
  EXPECT_EQ(neutral.onsetPadFrames + neutral.offsetPadFrames + neutral.minFramesOn + neutral.minFramesOff, 0);
  EXPECT_FALSE(neutral.maxStoredFrames);
  EXPECT_EQ(neutral.activityType, DiarizerActivityType::sigmoids);
  EXPECT_TRUE(neutral.storeSegments);
  const auto& sortformer = DiarizerTimelineConfig::sortformerDefault();
  EXPECT_EQ(sortformer.numSpeakers, 4);
  EXPECT_EQ(sortformer.frameDurationSeconds, 0.08f);

  auto config = DiarizerTimelineConfig::defaults(4, 0.08f);
  config.setOnsetPadSeconds(0.24f);
  EXPECT_EQ(config.onsetPadFrames, 3);
  EXPECT_NEAR(config.onsetPadSeconds(), 0.24f, 1e-6);
  config.setMinDurationOff(0.2f);  // 2.5 frames, away from zero
  EXPECT_EQ(config.minFramesOff, 3);
  // The refused value must not reach the field, which still holds its default of 0 afterwards.
  EXPECT_THROW(config.setMinDurationOn(INFINITY), DiarizerTimelineError);
  EXPECT_EQ(config.minFramesOn, 0);
}

}  // namespace
}  // namespace rivulet
