/*
 * Drives DiarizerTimeline through its public calls and checks the stored predictions, the frame
 * cursor, the speaker records and the returned updates against each other. Finalized frames
 * advance the cursor and may close segments, while tentative frames describe a tail that the next
 * add replaces. Segment state carries over from one add to the next, so the order of the calls
 * within a test matters. Records are shared pointers, and several tests compare the pointers to
 * show that a slot kept or changed its record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Rivulet/diarization/timeline/DiarizerTimeline.hpp"
#include "Rivulet/diarization/timeline/DiarizerTimelineError.hpp"

namespace rivulet {
namespace {

// The defaults have no pads and no minimum lengths, so segments follow the 0.5 thresholds
// directly. One frame takes four values.
DiarizerTimelineConfig fourSlots() { return DiarizerTimelineConfig::defaults(4, 0.08f); }

// Flattens one row per frame into the layout the timeline takes, with the values of all slots for
// a frame side by side.
std::vector<float> frames(std::initializer_list<std::vector<float>> rows) {
  std::vector<float> out;
  for (const auto& row : rows) out.insert(out.end(), row.begin(), row.end());
  return out;
}

TEST(DiarizerTimelineTest, MisalignedListsAreRefusedBeforeAnythingChanges) {
  DiarizerTimeline timeline(fourSlots());
  timeline.addPredictions(frames({{0.9f, 0, 0, 0}}), frames({{0.9f, 0, 0, 0}}));
  const auto before = timeline.takeSnapshot();
  struct Case {
    std::size_t finalized, tentative;
    DiarizerTimelineError::Kind kind;
    const char* message;
  };
  // When both lists are misaligned, as in the last row, the finalized one is reported.
  const Case cases[] = {
      {6, 0, DiarizerTimelineError::Kind::misalignedFinalizedPredictions,
       "The number of finalized predictions (6) isn't a multiple of the speaker count (4)."},
      {8, 6, DiarizerTimelineError::Kind::misalignedTentativePredictions,
       "The number of tentative predictions (6) isn't a multiple of the speaker count (4)."},
      {7, 6, DiarizerTimelineError::Kind::misalignedFinalizedPredictions,
       "The number of finalized predictions (7) isn't a multiple of the speaker count (4)."},
  };
  for (const auto& c : cases) {
    // The three forms are the three ways in, and they share one timeline. Anything a refused call
    // left behind would also show in the rows after it. The check matters most for rebuild, which
    // replaces the existing content and so must refuse before clearing it.
    for (int form = 0; form < 3; ++form) {
      SCOPED_TRACE(std::string(c.message) + " form " + std::to_string(form));
      const std::vector<float> f(c.finalized, 0.9f), t(c.tentative, 0.9f);
      try {
        if (form == 0) timeline.addPredictions(f, t);
        if (form == 1) timeline.addChunk({0, f, 2, t, 1});
        if (form == 2) timeline.rebuild(f, t, false, true);
        FAIL() << "no error";
      } catch (const DiarizerTimelineError& error) {
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_STREQ(error.what(), c.message);
      }
      EXPECT_EQ(timeline.numFinalizedFrames(), before.numFinalizedFrames);
      EXPECT_EQ(timeline.finalizedPredictions(), before.finalizedPredictions);
      EXPECT_EQ(timeline.tentativePredictions(), before.tentativePredictions);
      ASSERT_EQ(timeline.speakers().size(), 1u);
      EXPECT_EQ(timeline.speakers().at(0)->tentativeSegmentCount(), 1u);
    }
  }
}

TEST(DiarizerTimelineTest, ConfigurationsItCannotUseAreRefused) {
  auto bad = [](auto change) {
    auto config = DiarizerTimelineConfig::defaults(2, 0.08f);
    change(config);
    return config;
  };
  // Each configuration breaks one field and leaves the others valid. NaN needs a test that it
  // fails, since a plain check for zero or less is false for it.
  const DiarizerTimelineConfig cases[] = {
      bad([](auto& c) { c.numSpeakers = 0; }),      bad([](auto& c) { c.frameDurationSeconds = 0; }),
      bad([](auto& c) { c.maxStoredFrames = -1; }), bad([](auto& c) { c.onsetPadFrames = -1; }),
      bad([](auto& c) { c.minFramesOff = -2; }),    bad([](auto& c) { c.frameDurationSeconds = NAN; }),
  };
  for (const auto& config : cases) {
    EXPECT_THROW(DiarizerTimeline timeline(config), DiarizerTimelineError);
  }
}

TEST(DiarizerTimelineTest, StoredFramesAreBoundedWhileTheCursorKeepsCounting) {
  auto config = fourSlots();
  config.maxStoredFrames = 2;
  DiarizerTimeline timeline(config);
  for (int add = 0; add < 3; ++add) {
    // Slot 0 holds its own frame number as its value, so a lookup that returns 4 for frame 4
    // proves that the right frame was read.
    const float base = static_cast<float>(add * 2);
    timeline.addPredictions(frames({{base, 0, 0, 0}, {base + 1, 0, 0, 0}}), {});
  }
  EXPECT_EQ(timeline.finalizedPredictions(), frames({{4, 0, 0, 0}, {5, 0, 0, 0}}));
  EXPECT_EQ(timeline.numFinalizedFrames(), 6);
  // Lookups take frame numbers counted from the start, not positions in the stored list. With six
  // frames seen and two stored, 4 and 5 can be read, while 1 has been dropped and 6 has not
  // arrived. Slot 4 does not exist.
  EXPECT_TRUE(std::isnan(timeline.probability(0, 1)));
  EXPECT_EQ(timeline.probability(0, 5), 5);
  EXPECT_EQ(timeline.probability(0, 4), 4);
  EXPECT_TRUE(std::isnan(timeline.probability(0, 6)));
  EXPECT_TRUE(std::isnan(timeline.probability(4, 5)));

  // A limit of 0 stores no predictions, yet segments are still built and the cursor moves: two
  // frames, then one more when finalize folds in the tail.
  config.maxStoredFrames = 0;
  DiarizerTimeline none(config);
  const auto update = none.addPredictions(frames({{0.9f, 0, 0, 0}, {0.1f, 0, 0, 0}}), {});
  EXPECT_TRUE(none.finalizedPredictions().empty());
  EXPECT_EQ(update.finalizedSegments.size(), 1u);
  none.addPredictions({}, frames({{0.2f, 0, 0, 0}}));
  none.finalize();
  EXPECT_TRUE(none.finalizedPredictions().empty());
  EXPECT_EQ(none.numFinalizedFrames(), 3);
}

TEST(DiarizerTimelineTest, LookupsAndCountsFollowTheCursor) {
  DiarizerTimeline timeline(fourSlots());
  timeline.addPredictions(frames({{0.1f, 0.2f, 0.3f, 0.4f}}),
                          frames({{0.5f, 0.6f, 0.7f, 0.8f}, {0, 0, 0, 0}}));
  // Tentative lookups use the same absolute frame numbers. The cursor is at 1 and the tail has two
  // frames, so 1 and 2 are valid; 0 is already finalized and 3 is past the end.
  EXPECT_EQ(timeline.tentativeProbability(1, 1), 0.6f);
  EXPECT_TRUE(std::isnan(timeline.tentativeProbability(1, 0)));
  EXPECT_TRUE(std::isnan(timeline.tentativeProbability(1, 3)));
  EXPECT_EQ(timeline.probability(3, 0), 0.4f);
  EXPECT_EQ(timeline.numFinalizedFrames(), 1);
  EXPECT_EQ(timeline.numTentativeFrames(), 2);
  EXPECT_EQ(timeline.numFrames(), 3);
  EXPECT_FLOAT_EQ(timeline.duration(), 0.24f);
  EXPECT_FLOAT_EQ(timeline.finalizedDuration(), 0.08f);

  // A chunk counts frames from its own start and gets the slot count as the last argument. Outside
  // its range it answers 0, where the timeline answers NaN.
  const DiarizerChunkResult chunk{5, frames({{0.1f, 0.2f, 0, 0}}), 1, frames({{0.3f, 0.4f, 0, 0}}), 1};
  EXPECT_EQ(chunk.tentativeStartFrame(), 6);
  EXPECT_EQ(chunk.probability(1, 0, 4), 0.2f);
  EXPECT_EQ(chunk.probability(1, 1, 4), 0.0f);
  EXPECT_EQ(chunk.probability(4, 0, 4), 0.0f);
  EXPECT_EQ(chunk.tentativeProbability(1, 0, 4), 0.4f);
}

TEST(DiarizerTimelineTest, EmptyAddsReportWhatTheScratchesHold) {
  auto config = DiarizerTimelineConfig::defaults(1, 0.08f);
  config.minFramesOff = 2;
  DiarizerTimeline timeline(config);
  // The run [0, 1) is over, but a new run at frame 3 would leave a gap of just 2 and merge with
  // it, so it stays pending. The empty add brings no frames and still has to report it.
  timeline.addPredictions({0.9f, 0.1f, 0.1f}, {});
  const auto update = timeline.addPredictions({}, {});
  EXPECT_TRUE(update.finalizedSegments.empty());
  ASSERT_EQ(update.tentativeSegments.size(), 1u);
  EXPECT_EQ(update.tentativeSegments[0].endFrame, 1);
}

TEST(DiarizerTimelineTest, FinalizeFoldsTheTailIntoFinalizedData) {
  DiarizerTimeline timeline(DiarizerTimelineConfig::defaults(1, 0.08f));
  // Frames 0 and 1 are finalized and 2 and 3 are the tail, which gives a finalized [0, 1) and a
  // tentative [2, 4).
  timeline.addPredictions({0.9f, 0.1f}, {0.9f, 0.9f});
  timeline.finalize();
  EXPECT_EQ(timeline.numTentativeFrames(), 0);
  EXPECT_EQ(timeline.numFinalizedFrames(), 4);
  EXPECT_EQ(timeline.finalizedPredictions(), (std::vector<float>{0.9f, 0.1f, 0.9f, 0.9f}));
  const auto speaker = timeline.speakers().at(0);
  EXPECT_EQ(speaker->tentativeSegmentCount(), 0u);
  const auto segments = speaker->finalizedSegments();
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_TRUE(segments[0].isFinalized);
  EXPECT_FALSE(segments[1].isFinalized);  // moved, not rewritten
}

TEST(DiarizerTimelineTest, RebuildEqualsAddingTheSameFrames) {
  // Two slots over four frames: slot 0 speaks in [1, 3), slot 1 in [0, 1) and [3, 4). One side
  // gets a frame per add and the other gets them together, so equal segments show that runs
  // survive the borders between adds. The last one is still open at the end, which is why both
  // sides must finalize.
  const std::vector<float> all = {0.1f, 0.9f, 0.9f, 0.1f, 0.9f, 0.1f, 0.1f, 0.9f};
  DiarizerTimeline added(DiarizerTimelineConfig::defaults(2, 0.08f));
  for (std::size_t at = 0; at < all.size(); at += 2) {
    added.addPredictions({all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at) + 2}, {});
  }
  added.finalize();
  DiarizerTimeline rebuilt(all, {}, DiarizerTimelineConfig::defaults(2, 0.08f), true);
  EXPECT_EQ(rebuilt.finalizedPredictions(), added.finalizedPredictions());
  EXPECT_EQ(rebuilt.numFinalizedFrames(), 4);
  for (std::int64_t slot = 0; slot < 2; ++slot) {
    EXPECT_EQ(rebuilt.speakers().at(slot)->finalizedSegments(),
              added.speakers().at(slot)->finalizedSegments());
  }
  // The rebuild starts again at frame 0 although the timeline already held four frames, and with
  // false as the last argument the tail stays tentative.
  const auto update =
      rebuilt.rebuild({all.begin(), all.begin() + 4}, {all.begin() + 4, all.end()}, true, false);
  EXPECT_EQ(update.chunkResult.startFrame, 0);
  EXPECT_EQ(update.chunkResult.finalizedFrameCount, 2);
  EXPECT_EQ(update.chunkResult.tentativeFrameCount, 2);
  EXPECT_EQ(rebuilt.numTentativeFrames(), 2);
}

TEST(DiarizerTimelineTest, SlotsFillFromTheLowestAndUpsertRenames) {
  DiarizerTimeline timeline(DiarizerTimelineConfig::defaults(3, 0.08f));
  for (std::int64_t expected = 0; expected < 3; ++expected) {
    const auto speaker = timeline.upsertSpeaker(std::optional<std::string>("p" + std::to_string(expected)));
    ASSERT_NE(speaker, nullptr);
    EXPECT_EQ(speaker->index(), expected);
  }
  // A full timeline and an index outside 0 to 2 both give a null pointer and not an exception.
  EXPECT_EQ(timeline.upsertSpeaker(std::optional<std::string>("late")), nullptr);
  EXPECT_EQ(timeline.upsertSpeaker(std::optional<std::string>("x"), 3), nullptr);
  EXPECT_EQ(timeline.upsertSpeaker(std::optional<std::string>("x"), -1), nullptr);
  const auto renamed = timeline.upsertSpeaker(std::optional<std::string>("Ada"), 1);
  EXPECT_EQ(renamed, timeline.speakers().at(1));
  EXPECT_EQ(renamed->name(), "Ada");
  // An empty name given for a taken slot clears the old name, and the description falls back to
  // the slot number.
  timeline.upsertSpeaker(std::nullopt, 1);
  EXPECT_EQ(renamed->name(), std::nullopt);
  EXPECT_EQ(renamed->description(), "Speaker 1");
  EXPECT_EQ(timeline.removeSpeaker(1, false), renamed);
  EXPECT_EQ(timeline.removeSpeaker(1, false), nullptr);
  EXPECT_EQ(timeline.upsertSpeaker(std::nullopt)->index(), 1);
}

TEST(DiarizerTimelineTest, MovingARecordIntoASpeakingSlot) {
  for (const bool transfer : {true, false}) {
    SCOPED_TRACE(transfer ? "transfer" : "drop");
    DiarizerTimeline timeline(DiarizerTimelineConfig::defaults(1, 0.08f));
    timeline.addPredictions({0.9f, 0.1f, 0.9f, 0.9f}, {});  // [0,1) finalized, [2,...) open
    const auto old = timeline.speakers().at(0);
    timeline.addPredictions({}, {0.9f});  // the open run as a tentative [2,5)
    ASSERT_EQ(old->tentativeSegmentCount(), 1u);
    // The record arrives with index 7, which this one-slot timeline does not have, and takes the
    // index of the slot it is put into. The old record keeps its finalized segment either way.
    auto named = std::make_shared<DiarizerSpeaker>(7, std::optional<std::string>("Bo"));
    EXPECT_EQ(timeline.upsertSpeaker(named, 0, transfer), named);
    EXPECT_EQ(named->index(), 0);
    EXPECT_EQ(old->finalizedSegmentCount(), 1u);
    EXPECT_EQ(old->tentativeSegmentCount(), transfer ? 0u : 1u);
    EXPECT_EQ(named->tentativeSegmentCount(), transfer ? 1u : 0u);
    // The run carries on into the new record, or was dropped with the scratch.
    const auto next = timeline.addPredictions({0.9f, 0.1f}, {});
    ASSERT_EQ(next.finalizedSegments.size(), 1u);
    EXPECT_EQ(next.finalizedSegments[0].startFrame, transfer ? 2 : 4);
    EXPECT_EQ(timeline.speakers().at(0), named);
  }
}

TEST(DiarizerTimelineTest, RollbackRestoresOrKeepsSpeakers) {
  for (const bool keeping : {false, true}) {
    SCOPED_TRACE(keeping ? "keeping" : "not keeping");
    DiarizerTimeline timeline(DiarizerTimelineConfig::defaults(3, 0.08f));
    timeline.upsertSpeaker(std::optional<std::string>("Ada"), 0);
    const auto snapshot = timeline.takeSnapshot();
    // Slots 0 and 1 speak in the first frame, so the add creates a record for slot 1 that the
    // snapshot lacks. Keeping speakers retains that record and the later name Cy, but the segments
    // and frames of both go back to the snapshot.
    timeline.addPredictions({0.9f, 0.9f, 0, 0.1f, 0.1f, 0}, {});
    timeline.upsertSpeaker(std::optional<std::string>("Cy"), 0);
    ASSERT_EQ(timeline.speakers().size(), 2u);
    timeline.rollback(snapshot, keeping);
    EXPECT_EQ(timeline.numFinalizedFrames(), 0);
    EXPECT_TRUE(timeline.finalizedPredictions().empty());
    EXPECT_EQ(timeline.speakers().size(), keeping ? 2u : 1u);
    EXPECT_EQ(timeline.speakers().at(0)->name(), keeping ? "Cy" : "Ada");
    EXPECT_FALSE(timeline.speakers().at(0)->hasSegments());
    // The builder state came back too: frames after the rollback start afresh.
    const auto update = timeline.addPredictions({0.1f, 0, 0}, {});
    EXPECT_TRUE(update.finalizedSegments.empty());
  }
}

TEST(DiarizerTimelineTest, ResetsAndSnapshotsIntoNewTimelines) {
  DiarizerTimeline timeline(DiarizerTimelineConfig::defaults(2, 0.08f));
  timeline.addPredictions({0.9f, 0.9f, 0.1f, 0.1f}, {});
  timeline.upsertSpeaker(std::optional<std::string>("Ada"), 0);
  const auto snapshot = timeline.takeSnapshot();

  // Building from a snapshot makes new records with new ids but the same names, so the two
  // timelines do not share them. The slot count has to match the snapshot.
  DiarizerTimeline copy(snapshot, timeline.config());
  ASSERT_EQ(copy.speakers().size(), 2u);
  EXPECT_NE(copy.speakers().at(0)->id(), timeline.speakers().at(0)->id());
  EXPECT_EQ(copy.speakers().at(0)->name(), "Ada");
  EXPECT_EQ(copy.numFinalizedFrames(), 2);
  auto bare = timeline.config();
  bare.storeSegments = false;
  EXPECT_TRUE(DiarizerTimeline(snapshot, bare).speakers().empty());
  EXPECT_THROW(DiarizerTimeline(snapshot, DiarizerTimelineConfig::defaults(3, 0.08f)), DiarizerTimelineError);

  // The predicate sees Ada in slot 0 and a nameless record in slot 1 and keeps the first. A kept
  // record still loses its segments, and the cursor returns to 0.
  timeline.resetKeepingSpeakersWhere([](const DiarizerSpeaker& s) { return s.name().has_value(); });
  EXPECT_EQ(timeline.speakers().size(), 1u);
  EXPECT_FALSE(timeline.hasSegments());
  EXPECT_EQ(timeline.numFrames(), 0);
  timeline.reset(true);
  EXPECT_EQ(timeline.speakers().size(), 1u);
  timeline.reset(false);
  EXPECT_TRUE(timeline.speakers().empty());
}

}  // namespace
}  // namespace rivulet
