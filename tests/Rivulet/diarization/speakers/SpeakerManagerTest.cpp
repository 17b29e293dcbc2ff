/*
 * Checks how the speaker manager turns embeddings into numbered speakers and keeps that set
 * consistent through loading, merging, resetting and removal. The helpers build unit embeddings at
 * chosen cosine distances, so a test decides on which side of a threshold an assignment falls:
 * join and refine, join for the time alone, or found a new speaker. New ids come from a counter
 * that follows the numeric ids in use, and much of the checking is about when it rises, restarts
 * or steps over a taken id. Permanent speakers are protected unless a call lifts the protection.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Rivulet/diarization/speakers/SpeakerManager.hpp"

namespace rivulet {
namespace {

// A 256-value unit embedding at cosine distance `distance` from axis(0) in the plane of
// axes 0 and `other`.
std::vector<float> at(float distance, std::size_t other = 1) {
  std::vector<float> embedding(SpeakerManager::kEmbeddingSize, 0.0f);
  // Cosine distance is 1 - cos(angle), so 0.3 gives 0.7 on axis 0 and about 0.714 on the other.
  // Two embeddings built with different other axes have the product of their axis 0 values as
  // similarity.
  const double angle = std::acos(1.0 - distance);
  embedding[0] = static_cast<float>(std::cos(angle));
  embedding[other] = static_cast<float>(std::sin(angle));
  return embedding;
}

std::vector<float> axis(std::size_t index) {
  std::vector<float> embedding(SpeakerManager::kEmbeddingSize, 0.0f);
  embedding[index] = 1.0f;
  return embedding;
}

Speaker known(const std::string& id, std::vector<float> embedding, bool permanent = false) {
  Speaker speaker(id, "Name " + id, embedding);
  speaker.isPermanent = permanent;
  return speaker;
}

TEST(SpeakerManagerTest, AssignmentCreatesJoinsAndRefines) {
  // The first three arguments are the distance below which an embedding joins a speaker, the
  // distance below which it also refines that speaker, and the shortest speech that can found a
  // new one.
  SpeakerManager manager(0.84f, 0.56f, 1.0f, 2.0f);
  EXPECT_EQ(manager.speakerCount(), 0u);
  EXPECT_EQ(manager.getGlobalSpeakerStats().totalSpeakers, 0);
  EXPECT_FALSE(manager.assignSpeaker(std::vector<float>(255, 1.0f), 5.0f).has_value());
  EXPECT_FALSE(manager.assignSpeaker(at(0), 0.9f).has_value());  // too short to found a speaker
  EXPECT_EQ(manager.nextSpeakerId(), 1);

  // Exactly the minimum duration is enough, and the refused calls above used up no id.
  const auto first = manager.assignSpeaker(at(0), 1.0f);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->id(), "1");
  EXPECT_EQ(first->name, "Speaker 1");
  EXPECT_EQ(first->rawEmbeddings.size(), 1u);
  EXPECT_EQ(first->updateCount, 1);
  EXPECT_FLOAT_EQ(first->duration, 1.0f);
  EXPECT_EQ(manager.nextSpeakerId(), 2);
  EXPECT_EQ(manager.highestSpeakerId(), 1);

  // Closer than the embedding threshold: refined.
  const auto refined = manager.assignSpeaker(at(0.3f), 2.0f);
  EXPECT_EQ(refined->id(), "1");
  EXPECT_EQ(refined->updateCount, 2);
  EXPECT_EQ(refined->rawEmbeddings.size(), 2u);
  EXPECT_FLOAT_EQ(refined->duration, 3.0f);
  // Between the two thresholds: only the time counts. Measured against the refined embedding.
  const float between = 0.7f;
  // The refined embedding has no part on axis 2, so the distance is 1 - 0.3 * x, with x its axis 0
  // value. Blended from 1 and 0.7, x lies between them, which puts the distance between 0.70 and
  // 0.79, inside 0.56 to 0.84 for any blend. The 0.5 of speech would be too short to found a
  // speaker but is enough to join one.
  const auto timed = manager.assignSpeaker(at(between, 2), 0.5f, 1.0f, std::nullopt);
  ASSERT_TRUE(timed.has_value());
  EXPECT_EQ(timed->id(), "1");
  EXPECT_EQ(timed->updateCount, 2);
  EXPECT_EQ(timed->rawEmbeddings.size(), 2u);
  EXPECT_FLOAT_EQ(timed->duration, 3.5f);

  // Far away with enough speech: a new speaker, named as asked.
  const auto second = manager.assignSpeaker(axis(3), 1.5f, 1.0f, std::nullopt, "Guest");
  EXPECT_EQ(second->id(), "2");
  EXPECT_EQ(second->name, "Guest");
  EXPECT_EQ(manager.speakerIds(), (std::vector<std::string>{"1", "2"}));
}

TEST(SpeakerManagerTest, TheAssignmentBoundIsStrictAndLookupsAreInclusive) {
  // Perpendicular axes lie at a distance of exactly 1.
  SpeakerManager manager(1.0f, 0.2f, 1.0f, 2.0f);
  manager.upsertSpeaker(known("1", axis(0)));
  // At exactly the threshold the embedding founds a new speaker...
  EXPECT_EQ(manager.assignSpeaker(axis(1), 2.0f)->id(), "2");
  // ...while the inclusive lookup reports the speaker.
  SpeakerManager lookup(1.0f, 0.2f, 1.0f, 2.0f);
  lookup.upsertSpeaker(known("1", axis(0)));
  EXPECT_EQ(lookup.findSpeaker(axis(1)).id, "1");
  EXPECT_FLOAT_EQ(lookup.findSpeaker(axis(1)).distance, 1.0f);
  EXPECT_FALSE(lookup.findSpeaker(axis(1), 0.999f).id.has_value());

  lookup.upsertSpeaker(known("2", at(0.1f, 2)));
  lookup.upsertSpeaker(known("3", axis(5)));
  // Matches come nearest first: speaker 2 lies about 0.009 away and speaker 1 lies 0.05 away,
  // while speaker 3 at distance 1 is beyond the limit of 0.5.
  const auto matches = lookup.findMatchingSpeakers(at(0.05f, 2), 0.5f);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].first, "2");
  EXPECT_EQ(matches[1].first, "1");
  EXPECT_TRUE(SpeakerManager().findMatchingSpeakers(axis(0)).empty());
}

TEST(SpeakerManagerTest, LoadingKnownSpeakersByMode) {
  using Mode = SpeakerInitializationMode;
  struct Case {
    const char* name;
    Mode mode;
    bool storedPermanent;
    bool preserve;
    const char* nameAfter;  // the stored speaker's name afterwards
    std::int64_t highest;   // the counters follow the accepted ids
  };
  // Storing speaker 5 has already raised the counter, but loading recomputes it from the accepted
  // records alone, so a refused 5 gives 0. The preserve flag shields a permanent speaker in
  // overwrite, merge and reset; skip keeps even an ordinary one.
  const std::vector<Case> cases = {
      {"skip keeps the stored one", Mode::skip, false, true, "Stored", 0},
      {"overwrite replaces it", Mode::overwrite, false, true, "Name 5", 5},
      {"overwrite leaves a permanent one", Mode::overwrite, true, true, "Stored", 0},
      {"overwrite unguarded", Mode::overwrite, true, false, "Name 5", 5},
      {"merge folds into it", Mode::merge, false, true, "Name 5", 5},
      {"merge leaves a permanent one", Mode::merge, true, true, "Stored", 0},
      {"reset empties first", Mode::reset, true, false, "Name 5", 5},
      {"reset keeps a permanent one", Mode::reset, true, true, "Stored", 0},
  };
  for (const auto& c : cases) {
    SpeakerManager manager;
    Speaker stored("5", "Stored", axis(0));
    stored.isPermanent = c.storedPermanent;
    stored.duration = 1;
    manager.upsertSpeaker(stored);
    manager.initializeKnownSpeakers({known("5", axis(1))}, c.mode, c.preserve);
    EXPECT_EQ(manager.getSpeaker("5")->name, c.nameAfter) << c.name;
    EXPECT_EQ(manager.highestSpeakerId(), c.highest) << c.name;
    // Whatever the counters say, a new speaker never takes a stored id.
    const auto created = manager.assignSpeaker(axis(9), 5.0f);
    EXPECT_NE(created->id(), "5") << c.name;
    EXPECT_EQ(manager.speakerCount(), 2u) << c.name;
  }

  SpeakerManager mixed;
  // The id 5 moves the counters, x is stored without moving them as it is no number, and the
  // two-value embedding is dropped.
  mixed.initializeKnownSpeakers({known("5", axis(0)), known("x", axis(1)), known("short", {1, 0})},
                                Mode::merge);
  EXPECT_EQ(mixed.speakerIds(), (std::vector<std::string>{"5", "x"}));
  EXPECT_EQ(mixed.highestSpeakerId(), 5);
  EXPECT_EQ(mixed.nextSpeakerId(), 6);
  // Loading restarts the counters from what it accepted, here nothing; the next speaker
  // steps over the stored "1" instead of replacing it.
  SpeakerManager stepping;
  stepping.upsertSpeaker(known("1", axis(0)));
  stepping.initializeKnownSpeakers({}, Mode::skip);
  EXPECT_EQ(stepping.nextSpeakerId(), 1);
  EXPECT_EQ(stepping.assignSpeaker(axis(4), 5.0f)->id(), "2");
  EXPECT_EQ(stepping.getSpeaker("1")->name, "Name 1");
  EXPECT_EQ(stepping.speakerCount(), 2u);
  SpeakerManager words;
  words.initializeKnownSpeakers({known("alice", axis(0))}, Mode::skip);
  EXPECT_EQ(words.highestSpeakerId(), 0);
  EXPECT_EQ(words.nextSpeakerId(), 1);
}

TEST(SpeakerManagerTest, ResetPermanenceAndMerging) {
  SpeakerManager manager;
  manager.upsertSpeaker(known("3", axis(0), true));
  manager.upsertSpeaker(known("7", axis(1)));
  // The survivors decide the counters: 3 remains, so 7 is forgotten and the next id is 4.
  manager.reset(true);
  EXPECT_EQ(manager.speakerIds(), (std::vector<std::string>{"3"}));
  EXPECT_EQ(manager.highestSpeakerId(), 3);
  EXPECT_EQ(manager.nextSpeakerId(), 4);

  manager.upsertSpeaker(known("7", axis(1)));
  manager.mergeSpeaker("3", "7");  // a permanent source stays
  // Merging into itself or into an unknown id must change nothing; carried out, either would
  // remove 7 as the source and lose its data.
  manager.mergeSpeaker("7", "7");
  manager.mergeSpeaker("7", "missing");
  EXPECT_EQ(manager.speakerCount(), 2u);
  // Permanence blocks a speaker as source, not as destination. The update counts add up, 1 + 1 =
  // 2, and the destination stays permanent.
  manager.mergeSpeaker("7", "3", "Both");
  EXPECT_EQ(manager.speakerIds(), (std::vector<std::string>{"3"}));
  EXPECT_EQ(manager.getSpeaker("3")->name, "Both");
  EXPECT_EQ(manager.getSpeaker("3")->updateCount, 2);
  EXPECT_EQ(manager.permanentSpeakerIds(), (std::vector<std::string>{"3"}));
  manager.revokePermanence("3");
  EXPECT_TRUE(manager.permanentSpeakerIds().empty());
  manager.makeSpeakerPermanent("3");
  manager.resetPermanentFlags();
  EXPECT_TRUE(manager.permanentSpeakerIds().empty());
  manager.reset();
  EXPECT_EQ(manager.speakerCount(), 0u);
  EXPECT_EQ(manager.nextSpeakerId(), 1);
}

TEST(SpeakerManagerTest, MergeSuggestions) {
  struct Case {
    bool aPermanent, bPermanent, exclude;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  // Pairs are the speaker to merge, then the destination. The destination is b when b is permanent
  // and a otherwise, so a permanent speaker is folded away just in the last case, where both are
  // permanent and excluding is off. Only a and b are close enough, 0.2 against 0.5, and their pair
  // is listed in one direction; c is at distance 1 from both.
  const std::vector<Case> cases = {
      {false, false, true, {{"b", "a"}}}, {false, true, true, {{"a", "b"}}},
      {true, false, true, {{"b", "a"}}},  {true, true, true, {}},
      {true, true, false, {{"a", "b"}}},
  };
  for (const auto& c : cases) {
    SpeakerManager manager(0.5f);
    manager.upsertSpeaker(known("a", at(0.0f), c.aPermanent));
    manager.upsertSpeaker(known("b", at(0.2f), c.bPermanent));
    manager.upsertSpeaker(known("c", axis(7)));
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& pair : manager.findMergeablePairs(std::nullopt, c.exclude))
      pairs.emplace_back(pair.speakerToMerge, pair.destination);
    EXPECT_EQ(pairs, c.expected) << c.aPermanent << c.bPermanent << c.exclude;
  }
}

TEST(SpeakerManagerTest, RemovalsRespectPermanence) {
  SpeakerManager manager;
  const platform::Date now = speakerClockNow();
  for (const auto& [id, age, permanent] : std::vector<std::tuple<std::string, double, bool>>{
           {"old", 120, false}, {"oldKept", 120, true}, {"recent", 10, false}}) {
    // Upserting goes by id: the three share one embedding yet stay apart. The given update time
    // has to be stored rather than replaced by the current time, or the speakers aged 120 would
    // not count as inactive.
    manager.upsertSpeaker(id, std::nullopt, axis(0), 1, {}, 1, std::nullopt,
                          platform::Date{now.secondsSinceReferenceDate - age}, permanent);
  }
  // By default removals spare permanent speakers; the trailing false further down lifts that.
  manager.removeSpeaker("oldKept");
  manager.removeSpeaker("missing");
  EXPECT_EQ(manager.speakerCount(), 3u);
  manager.removeSpeakersInactive(60.0);
  EXPECT_EQ(manager.speakerIds(), (std::vector<std::string>{"oldKept", "recent"}));
  manager.removeSpeakersInactive(60.0, false);
  EXPECT_EQ(manager.speakerIds(), (std::vector<std::string>{"recent"}));
  manager.upsertSpeaker(known("p", axis(0), true));
  manager.removeSpeakers([](const Speaker&) { return true; });
  EXPECT_EQ(manager.speakerIds(), (std::vector<std::string>{"p"}));
  manager.removeSpeakers([](const Speaker&) { return true; }, false);
  EXPECT_EQ(manager.speakerCount(), 0u);
}

TEST(SpeakerManagerTest, UpsertSegmentMovesAndStatistics) {
  SpeakerManager manager;
  manager.assignSpeaker(axis(0), 2);
  manager.assignSpeaker(axis(1), 2);
  EXPECT_EQ(manager.nextSpeakerId(), 3);
  // A numeric id beyond the counter pulls it up, here to 13, so later assignments do not collide
  // with it.
  manager.upsertSpeaker(known("12", axis(2)));
  EXPECT_EQ(manager.nextSpeakerId(), 13);
  EXPECT_EQ(manager.highestSpeakerId(), 12);
  manager.upsertSpeaker(known("10", axis(3)));
  EXPECT_EQ(manager.nextSpeakerId(), 13);  // never lowered
  // The values are ids, sorted as text, which puts 10 and 12 before 2.
  EXPECT_EQ(manager.getCurrentSpeakerNames(), (std::vector<std::string>{"1", "10", "12", "2"}));

  manager.makeSpeakerPermanent("12");
  const Speaker before = *manager.getSpeaker("12");
  // For an existing speaker the absent name and creation date keep the stored values, and the
  // final false does not take permanence away. The embedding bypasses the length check of
  // assignment and the normalising of construction.
  manager.upsertSpeaker("12", std::nullopt, {3, 4}, 9, {}, 4, std::nullopt, std::nullopt, false);
  const Speaker after = *manager.getSpeaker("12");
  EXPECT_EQ(after.name, before.name);
  EXPECT_TRUE(after.isPermanent);
  EXPECT_EQ(after.currentEmbedding, (std::vector<float>{3, 4}));  // stored as given
  EXPECT_EQ(after.createdAt, before.createdAt);

  const auto moved = manager.getSpeaker("1")->rawEmbeddings.front().segmentId();
  const auto mainOf2 = manager.getSpeaker("2")->currentEmbedding;
  EXPECT_FALSE(manager.reassignSegment(platform::Uuid::random(), "1", "2"));
  // The unknown target has to be noticed before the segment leaves speaker 1, since the next call
  // still finds it there.
  EXPECT_FALSE(manager.reassignSegment(moved, "1", "missing"));
  EXPECT_TRUE(manager.reassignSegment(moved, "1", "2"));
  EXPECT_TRUE(manager.getSpeaker("1")->rawEmbeddings.empty());
  EXPECT_EQ(manager.getSpeaker("2")->rawEmbeddings.back().segmentId(), moved);
  // The move changes the raw lists, not the target's main embedding.
  EXPECT_EQ(manager.getSpeaker("2")->currentEmbedding, mainOf2);

  struct Case {
    std::int64_t a, b;
    float confidence;
  };
  // Confidence is the update count over 10, averaged and capped at 1: counts 1 and 3 give (0.1 +
  // 0.3) / 2 = 0.2, while 30 and 10 would reach 2 without the cap.
  for (const Case& c : {Case{30, 10, 1.0f}, Case{1, 3, 0.2f}}) {
    SpeakerManager counted;
    Speaker a = known("a", axis(0)), b = known("b", axis(1));
    a.updateCount = c.a;
    b.updateCount = c.b;
    a.duration = 1.5f;
    b.rawEmbeddings.emplace_back(platform::Uuid::random(), axis(1), platform::Date{});
    counted.upsertSpeaker(a);
    counted.upsertSpeaker(b);
    const auto stats = counted.getGlobalSpeakerStats();
    EXPECT_EQ(stats.totalSpeakers, 2);
    EXPECT_FLOAT_EQ(stats.totalDuration, 1.5f);
    EXPECT_FLOAT_EQ(stats.averageConfidence, c.confidence);
    EXPECT_EQ(stats.speakersWithHistory, 1);
  }
}

}  // namespace
}  // namespace rivulet
