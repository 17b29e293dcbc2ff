/*
 * Feeds short rows of probabilities to a timeline and checks which segments each add reports as
 * finalized or tentative. A run opens above the onset threshold and lasts until a value falls
 * below the offset threshold; pads, minimum lengths and merging then shape the segment. A finished
 * segment stays tentative for as long as later frames could still change it. Later tests cover the
 * activity mean, the tentative pass and a timeline that stores no segments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Rivulet/diarization/timeline/DiarizerTimeline.hpp"

namespace rivulet {
namespace {

struct Span {
  std::int64_t slot, start, end;
  friend bool operator==(const Span&, const Span&) = default;
};

std::vector<Span> spans(const std::vector<DiarizerSegment>& segments) {
  std::vector<Span> out;
  for (const auto& s : segments) out.push_back({s.speakerIndex, s.startFrame, s.endFrame});
  return out;
}

// Ranges are compared as strings such as [0:1,3), slot first, so a failed check prints them
// readably.
std::string text(const std::vector<Span>& spans) {
  std::string out;
  for (const auto& s : spans) {
    out += "[" + std::to_string(s.slot) + ":" + std::to_string(s.start) + "," + std::to_string(s.end) + ")";
  }
  return out;
}

// The expectations are for the update of this one add, not for the segments collected so far.
struct Add {
  std::vector<float> finalized;
  std::vector<float> tentative;
  std::vector<Span> expectFinalized;
  std::vector<Span> expectTentative;
};

// The cases fill these fields by position, and five neighbouring ones share a type, so a changed
// order would still compile and quietly swap pads and minimums.
struct BuilderCase {
  const char* name;
  std::int64_t speakers = 1;
  std::int64_t onsetPad = 0, offsetPad = 0, minOn = 0, minOff = 0;
  std::vector<Add> adds;
};

TEST(TimelineSegmentBuilderTest, HysteresisPadsMinimumsAndMerges) {
  // Some cases traced: with a minimum gap of 1, runs [0, 1) and [2, 3) become [0, 3). With both
  // pads at 1, the run [1, 3) becomes [0, 4). An onset pad of 2 at frame 0 gives -2, as starts are
  // not clamped. For 0.5, 0.6, 0.5, 0.4 the run opens at frame 1, survives frame 2 and ends at 3.
  // In the last case [3, 4) is close enough to merge but shorter than the minimum of 2, so [0, 2)
  // does not grow.
  const std::vector<BuilderCase> cases = {
      {"a run ends at its offset, the open run is the trailing segment",
       1,
       0,
       0,
       0,
       0,
       {{{0.1f, 0.9f, 0.9f, 0.2f, 0.8f}, {}, {{0, 1, 3}}, {{0, 4, 5}}}}},
      {"a one-frame gap merges",
       1,
       0,
       0,
       0,
       1,
       {{{0.9f, 0.1f, 0.7f, 0.1f, 0.1f, 0.1f}, {}, {{0, 0, 3}}, {}}}},
      {"a segment a later run could still reach stays pending",
       1,
       0,
       0,
       0,
       2,
       {{{0.9f, 0.1f, 0.1f}, {}, {}, {{0, 0, 1}}}, {{0.1f, 0.1f}, {}, {{0, 0, 1}}, {}}}},
      {"a run shorter than the minimum is dropped", 1, 0, 0, 2, 0, {{{0.1f, 0.9f, 0.1f, 0.1f}, {}, {}, {}}}},
      {"pads widen the run and hold it back until settled",
       1,
       1,
       1,
       0,
       0,
       {{{0.1f, 0.9f, 0.9f, 0.1f, 0.1f, 0.1f}, {}, {}, {{0, 0, 4}}}, {{0.1f, 0.1f}, {}, {{0, 0, 4}}, {}}}},
      {"an onset pad reaches before frame 0", 1, 2, 0, 0, 0, {{{0.9f, 0.1f}, {}, {}, {{0, -2, 1}}}}},
      {"tentative values alone give a trailing segment",
       1,
       0,
       0,
       0,
       0,
       {{{}, {0.1f, 0.9f, 0.9f}, {}, {{0, 1, 3}}}, {{}, {}, {}, {}}}},
      {"slots are reported in ascending order",
       2,
       0,
       0,
       0,
       0,
       {{{0.9f, 0.1f, 0.9f, 0.9f, 0.1f, 0.9f, 0.1f, 0.1f}, {}, {{0, 0, 2}, {1, 1, 3}}, {}}}},
      {"a tentative onset merges into the pending segment",
       1,
       0,
       0,
       0,
       3,
       {{{0.9f, 0.1f, 0.1f}, {0.9f}, {}, {{0, 0, 4}}}}},
      {"the onset threshold itself does not start a run, the offset threshold keeps it",
       1,
       0,
       0,
       0,
       0,
       {{{0.5f, 0.6f, 0.5f, 0.4f}, {}, {{0, 1, 3}}, {}}}},
      {"not-a-number ends a run and never starts one",
       1,
       0,
       0,
       0,
       0,
       {{{0.9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 0.1f},
         {},
         {{0, 0, 1}},
         {}}}},
      {"a short run merged into a pending segment leaves it as it was",
       1,
       0,
       0,
       2,
       2,
       {{{0.9f, 0.9f, 0.1f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f}, {}, {{0, 0, 2}}, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = DiarizerTimelineConfig::defaults(c.speakers, 0.08f);
    config.onsetPadFrames = c.onsetPad;
    config.offsetPadFrames = c.offsetPad;
    config.minFramesOn = c.minOn;
    config.minFramesOff = c.minOff;
    // Each case gets a new timeline, but its adds share it, so a pending segment can be released
    // by a later add.
    DiarizerTimeline timeline(config);
    for (std::size_t i = 0; i < c.adds.size(); ++i) {
      SCOPED_TRACE("add " + std::to_string(i));
      const auto& add = c.adds[i];
      const auto update = timeline.addPredictions(add.finalized, add.tentative);
      EXPECT_EQ(text(spans(update.finalizedSegments)), text(add.expectFinalized));
      EXPECT_EQ(text(spans(update.tentativeSegments)), text(add.expectTentative));
      for (const auto& s : update.finalizedSegments) EXPECT_TRUE(s.isFinalized);
      for (const auto& s : update.tentativeSegments) EXPECT_FALSE(s.isFinalized);
    }
  }
}

TEST(TimelineSegmentBuilderTest, ActivityIsTheMeanOverActiveFrames) {
  DiarizerTimeline plain(DiarizerTimelineConfig::defaults(1, 0.08f));
  auto update = plain.addPredictions({0.1f, 0.9f, 0.9f, 0.2f, 0.8f}, {});
  ASSERT_EQ(update.finalizedSegments.size(), 1u);
  EXPECT_FLOAT_EQ(update.finalizedSegments[0].activity, 0.9f);
  EXPECT_FLOAT_EQ(update.tentativeSegments.at(0).activity, 0.8f);

  auto merging = DiarizerTimelineConfig::defaults(1, 0.08f);
  merging.minFramesOff = 1;
  DiarizerTimeline merged(merging);
  // The runs [0, 1) and [2, 3) merge, and the mean is (0.9 + 0.7) / 2 = 0.8. Counting the gap
  // would give about 0.57.
  update = merged.addPredictions({0.9f, 0.1f, 0.7f, 0.1f, 0.1f, 0.1f}, {});
  EXPECT_FLOAT_EQ(update.finalizedSegments.at(0).activity, 0.8f);  // frames 0 and 2, not the gap

  merging.minFramesOff = 3;
  DiarizerTimeline trailing(merging);
  update = trailing.addPredictions({0.9f, 0.1f, 0.1f}, {0.9f});
  EXPECT_FLOAT_EQ(update.tentativeSegments.at(0).activity, 0.9f);

  auto logits = DiarizerTimelineConfig::defaults(1, 0.08f);
  logits.activityType = DiarizerActivityType::logits;
  DiarizerTimeline logit(logits);
  // The log-odds of 0.9 are ln(0.9 / 0.1) = ln 9, about 2.197.
  update = logit.addPredictions({0.9f, 0.1f, 0.1f}, {});
  EXPECT_NEAR(update.finalizedSegments.at(0).activity, std::log(9.0f), 1e-4);
}

TEST(TimelineSegmentBuilderTest, TentativePassesChangeNoState) {
  DiarizerTimeline timeline(DiarizerTimelineConfig::defaults(1, 0.08f));
  // One finalized frame puts the cursor at 1, so the tail covers frames 1 and 2 here and again in
  // the next add.
  timeline.addPredictions({0.1f}, {0.9f, 0.9f});
  // The same tentative tail again reports the same thing: the first pass left no run open.
  const auto again = timeline.addPredictions({}, {0.9f, 0.9f});
  EXPECT_EQ(text(spans(again.tentativeSegments)), "[0:1,3)");
  // A finalized silence now closes nothing: the tentative onset was never stored.
  const auto closed = timeline.addPredictions({0.1f}, {});
  EXPECT_TRUE(closed.finalizedSegments.empty());
  EXPECT_TRUE(closed.tentativeSegments.empty());
}

TEST(TimelineSegmentBuilderTest, WithoutStoredSegmentsNoRecordIsMadeAndTheUpdatesAgree) {
  auto config = DiarizerTimelineConfig::defaults(2, 0.08f);
  DiarizerTimeline storing(config);
  config.storeSegments = false;
  DiarizerTimeline bare(config);
  const std::vector<float> finalized = {0.9f, 0.1f, 0.9f, 0.9f, 0.1f, 0.9f, 0.1f, 0.1f};
  const std::vector<float> tentative = {0.9f, 0.1f};
  // Slot 0 speaks in [0, 2) and again in the tentative frame 4, slot 1 in [1, 3). Both timelines
  // must report the same, as the setting affects the records and not the building of segments.
  const auto a = storing.addPredictions(finalized, tentative);
  const auto b = bare.addPredictions(finalized, tentative);
  EXPECT_EQ(text(spans(a.finalizedSegments)), text(spans(b.finalizedSegments)));
  EXPECT_EQ(text(spans(a.tentativeSegments)), text(spans(b.tentativeSegments)));
  EXPECT_TRUE(bare.speakers().empty());
  EXPECT_FALSE(bare.hasSegments());
  ASSERT_EQ(storing.speakers().size(), 2u);
  EXPECT_EQ(storing.speakers().at(0)->finalizedSegmentCount(), 1u);
  EXPECT_EQ(storing.speakers().at(0)->tentativeSegmentCount(), 1u);
}

}  // namespace
}  // namespace rivulet
