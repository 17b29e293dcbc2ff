/*
 * Checks how speaker segments are built from hand-made segmentation grids, with no audio or model
 * involved. A typical case makes a silent grid, switches stretches of it on with activate(), and
 * passes it to buildSegments() with a label table that maps each chunk's local speakers to
 * clusters, where -2 means unassigned. Cluster k comes out as speaker "S" plus k + 1, and
 * expectSpans() compares speakers and times in order. Merging, zero-vote run detection, cosine
 * assignment and the speaker database are also called directly with literal input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "Rivulet/diarization/offline/OfflineReconstruction.hpp"
#include "Rivulet/diarization/offline/ZeroVoteReembedder.hpp"

namespace rivulet {
namespace {

using Ids = std::vector<std::int64_t>;

// Chunks of `frames` frames of 0.1 s with three local speakers, at the given offsets.
SegmentationOutput grid(std::int64_t frames, std::vector<double> offsets) {
  SegmentationOutput out;
  out.numChunks = static_cast<std::int64_t>(offsets.size());
  out.numFrames = frames;
  out.numSpeakers = 3;
  out.frameDuration = 0.1;
  out.chunkOffsets = std::move(offsets);
  out.speakerWeights.assign(out.numChunks,
                            std::vector<std::vector<float>>(frames, std::vector<float>(3, 0.0F)));
  return out;
}

// Marks the half-open frame range [first, end), counted from the chunk's own start: frames 10 to
// 20 of a chunk at offset 1.0 s lie at 2.0-3.0 s of the recording.
void activate(SegmentationOutput& out, std::int64_t chunk, std::int64_t speaker, std::int64_t first,
              std::int64_t end) {
  for (std::int64_t f = first; f < end; ++f) out.speakerWeights[chunk][f][speaker] = 1.0F;
}

// Lets the raw segments through; a test that needs a minimum length, gap merging or overlap
// removal turns it on itself.
OfflineDiarizerConfig plainConfig() {
  OfflineDiarizerConfig config;
  config.embedding.minSegmentDurationSeconds = 0;
  config.postProcessing.minGapDurationSeconds = 0;
  config.postProcessing.exclusiveSegments = false;
  return config;
}

struct Span {
  std::string speaker;
  double start, end;
};

std::vector<Span> spans(const std::vector<TimedSpeakerSegment>& segments) {
  std::vector<Span> out;
  for (const auto& s : segments) out.push_back({s.speakerId(), s.startTimeSeconds(), s.endTimeSeconds()});
  return out;
}

// The size check must precede the loop, which indexes both lists. Times get a tolerance because
// multiples of 0.1 s and floats such as 1.01F are not exact.
void expectSpans(const std::vector<TimedSpeakerSegment>& segments, const std::vector<Span>& expected) {
  const auto actual = spans(segments);
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].speaker, expected[i].speaker) << i;
    EXPECT_NEAR(actual[i].start, expected[i].start, 1e-5) << i;
    EXPECT_NEAR(actual[i].end, expected[i].end, 1e-5) << i;
  }
}

const std::vector<std::vector<double>> kCentroids = {{1, 0}, {0, 1}, {-1, 0}};

TEST(OfflineReconstruction, NothingToBuildFromAnEmptyGrid) {
  const OfflineReconstruction reconstruction(plainConfig());
  // Three ways to have no timeline: chunks without frames, no chunks at all, and frames that last
  // no time.
  auto noFrames = grid(0, {0.0});
  auto noChunks = grid(5, {});
  auto zeroFrame = grid(5, {0.0});
  zeroFrame.frameDuration = 0;
  for (const auto* out : {&noFrames, &noChunks, &zeroFrame})
    EXPECT_TRUE(reconstruction.buildSegments(*out, {{0, 1, 2}}, kCentroids).empty());
}

TEST(OfflineReconstruction, LaysOverlappingChunksOnOneGrid) {
  // Chunk 0 covers 0-2 s, chunk 1 covers 1-3 s. Local speaker 0 of chunk 0 and local speaker 1
  // of chunk 1 are the same cluster; it speaks 1.0-2.0 s. Cluster 1 speaks 2.5-3.0 s in chunk 1.
  auto out = grid(20, {0.0, 1.0});
  activate(out, 0, 0, 10, 20);
  // Chunk 1 starts at grid frame 10 (1.0 s / 0.1 s), so these frames fall on the ones chunk 0 just
  // marked, and its frames 15-20 become 2.5-3.0 s. Two chunks voting for the same cluster still
  // give one segment.
  activate(out, 1, 1, 0, 10);
  activate(out, 1, 2, 15, 20);
  const auto segments =
      OfflineReconstruction(plainConfig()).buildSegments(out, {{0, -2, -2}, {-2, 0, 1}}, kCentroids);
  expectSpans(segments, {{"S1", 1.0, 2.0}, {"S2", 2.5, 3.0}});
  EXPECT_EQ(segments[0].embedding(), (std::vector<float>{1, 0}));
  EXPECT_FLOAT_EQ(segments[0].qualityScore(), 1.0F);
}

TEST(OfflineReconstruction, SpeakerCountPerFrameIsTheMeanOfTheChunksVotesRoundedToEven) {
  // Chunks covering the same ten frames vote how many speakers talk; local speakers 0 and 1 are
  // clusters 0 and 1 in every chunk. Which of them each chunk hears:
  struct Case {
    const char* name;
    std::vector<std::vector<int>> heard;
    std::vector<std::string> speakers;
  };
  // Halves go to the even neighbour: 1.5 becomes 2 but 0.5 becomes 0, where rounding half up would
  // give a segment for S1. In the last case two clusters compete for one place, and cluster 0 wins
  // it with three votes against one.
  const std::vector<Case> cases = {
      {"mean 1.5 rounds to 2", {{0, 1}, {0}}, {"S1", "S2"}},
      {"mean 0.5 rounds to 0", {{0}, {}}, {}},
      {"mean 4/3 rounds to 1, the most active cluster", {{0, 1}, {0}, {0}}, {"S1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = grid(10, std::vector<double>(c.heard.size(), 0.0));
    for (std::size_t chunk = 0; chunk < c.heard.size(); ++chunk)
      for (const int speaker : c.heard[chunk])
        activate(out, static_cast<std::int64_t>(chunk), speaker, 0, 10);
    const std::vector<std::vector<std::int64_t>> labels(c.heard.size(), {0, 1, -2});
    std::vector<std::string> speakers;
    for (const auto& s : OfflineReconstruction(plainConfig()).buildSegments(out, labels, kCentroids))
      speakers.push_back(s.speakerId());
    EXPECT_EQ(speakers, c.speakers);
  }
}

TEST(OfflineReconstruction, MergesSmallGapsDropsShortSegmentsAndRemovesOverlap) {
  struct Case {
    const char* name;
    double gap, minimum;
    bool exclusive;
    std::vector<Span> expected;
  };
  // Cluster 0: 0.0-1.0 and 1.1-2.0 s; cluster 1: 1.5-2.5 s (overlapping cluster 0 by 0.5 s) and
  // a short 3.0-3.2 s.
  auto out = grid(40, {0.0});
  activate(out, 0, 0, 0, 10);
  activate(out, 0, 0, 11, 20);
  activate(out, 0, 1, 15, 25);
  activate(out, 0, 1, 30, 32);
  // Frame 10 is silent, which leaves S1 a gap of 0.1 s. Overlap removal takes 1.5-2.0 s from S2
  // and leaves it 0.5 s. That passes a minimum of 0.3 but not 0.6, although the uncut 1.0 s would
  // pass both, so the minimum has to apply after the cut.
  const std::vector<Case> cases = {
      {"nothing merged",
       0.0,
       0.0,
       false,
       {{"S1", 0.0, 1.0}, {"S1", 1.1, 2.0}, {"S2", 1.5, 2.5}, {"S2", 3.0, 3.2}}},
      {"gap of 0.1 merges at 0.15", 0.15, 0.0, false, {{"S1", 0.0, 2.0}, {"S2", 1.5, 2.5}, {"S2", 3.0, 3.2}}},
      {"short segment dropped", 0.15, 0.5, false, {{"S1", 0.0, 2.0}, {"S2", 1.5, 2.5}}},
      {"overlap cut to the earlier end", 0.15, 0.3, true, {{"S1", 0.0, 2.0}, {"S2", 2.0, 2.5}}},
      {"cut remainder below the minimum is dropped", 0.15, 0.6, true, {{"S1", 0.0, 2.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = plainConfig();
    config.postProcessing.minGapDurationSeconds = c.gap;
    config.embedding.minSegmentDurationSeconds = c.minimum;
    config.postProcessing.exclusiveSegments = c.exclusive;
    expectSpans(OfflineReconstruction(config).buildSegments(out, {{0, 1, -2}}, kCentroids), c.expected);
  }
}

TEST(OfflineReconstruction, NothingReachesPastTheEndOfTheRecording) {
  // A 4 s window over a 2.5 s recording: the padding after 2.5 s is scored as speech, by the
  // speaker who talks up to the end and by one who starts only in the padding.
  auto out = grid(40, {0.0});
  activate(out, 0, 0, 10, 40);
  activate(out, 0, 1, 30, 40);
  activate(out, 0, 2, 22, 40);
  // Segments come ordered by start time, hence S3 before S2. With a recording of 2.5 s, S2 starts
  // too late and vanishes. S3 shrinks from 1.8 s to 0.3 s, so a minimum of 0.5 s drops it only if
  // length is measured after the cut.
  const struct {
    const char* name;
    double minimum;
    std::optional<double> recording;
    std::vector<Span> expected;
  } cases[] = {
      {"unknown duration: the window's end",
       0.0,
       std::nullopt,
       {{"S1", 1.0, 4.0}, {"S3", 2.2, 4.0}, {"S2", 3.0, 4.0}}},
      {"cut at the recording's end", 0.0, 2.5, {{"S1", 1.0, 2.5}, {"S3", 2.2, 2.5}}},
      {"too short once cut", 0.5, 2.5, {{"S1", 1.0, 2.5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = plainConfig();
    config.embedding.minSegmentDurationSeconds = c.minimum;
    expectSpans(OfflineReconstruction(config).buildSegments(out, {{0, 1, 2}}, kCentroids, {}, c.recording),
                c.expected);
  }
}

TEST(OfflineReconstruction, AnotherSpeakerBetweenPreventsAMerge) {
  // The two S1 segments are 0.05 s apart, under the 0.1 s limit, so S2 between them is what keeps
  // them separate.
  const std::vector<TimedSpeakerSegment> segments = {
      {"S1", {}, 0.0F, 1.0F, 1.0F}, {"S2", {}, 1.01F, 1.02F, 1.0F}, {"S1", {}, 1.05F, 2.0F, 1.0F}};
  expectSpans(OfflineReconstruction::mergeSegments(segments, 0.1),
              {{"S1", 0.0, 1.0}, {"S2", 1.01, 1.02}, {"S1", 1.05, 2.0}});
}

TEST(OfflineReconstruction, ZeroVoteRunsAreReembeddedOrKeepTheTieBreak) {
  // Frames 0-9 carry speech (speaker 0 of the chunk) but no cluster: the chunk's speaker is
  // unassigned, so the grid falls back to cluster 0 unless re-embedding picks another.
  auto out = grid(10, {0.0});
  activate(out, 0, 0, 0, 10);
  const std::vector<std::vector<std::int64_t>> labels = {{-2, -2, -2}};
  auto config = plainConfig();
  config.zeroVoteReembed.enabled = true;
  config.zeroVoteReembed.minDurationSeconds = 0.4;
  struct Case {
    const char* name;
    std::optional<std::vector<float>> embedding;
    double minRun;
    std::string speaker;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The cosines of (-1, 0.1) with the three centroids are about -0.995, 0.0995 and 0.995, so the
  // run goes to cluster 2. In the last case the run lasts 1.0 s, less than the 1.5 s asked for.
  const std::vector<Case> cases = {
      {"re-embedded towards cluster 2", std::vector<float>{-1, 0.1F}, 0.4, "S3"},
      {"embedder failed", std::nullopt, 0.4, "S1"},
      {"NaN embedding", std::vector<float>{nan, 0}, 0.4, "S1"},
      {"run shorter than the minimum", std::vector<float>{-1, 0.1F}, 1.5, "S1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config.zeroVoteReembed.minDurationSeconds = c.minRun;
    int calls = 0;
    const auto embedder = [&](double start, double end) {
      ++calls;
      EXPECT_NEAR(start, 0.0, 1e-9);
      EXPECT_NEAR(end, 1.0, 1e-9);
      return c.embedding;
    };
    const auto segments = OfflineReconstruction(config).buildSegments(out, labels, kCentroids, embedder);
    expectSpans(segments, {{c.speaker, 0.0, 1.0}});
    // The call count tells a failed attempt from a run that was never tried, since both end as S1.
    EXPECT_EQ(calls, c.minRun <= 1.0 ? 1 : 0);
  }
}

TEST(ZeroVoteReembedder, DetectsRunsAndAssignsByCosine) {
  // A run is a half-open range of frames with one speaker counted and no cluster votes; an empty
  // row counts as no votes. Frame 2 breaks the first run with count 0, frame 6 ends the second
  // with count 2, and frame 7 has a vote. At 0.1 s per frame, a minimum of 0.25 s drops the
  // two-frame run and keeps the three-frame one.
  const std::vector<std::int64_t> counts = {1, 1, 0, 1, 1, 1, 2, 1};
  const std::vector<std::vector<double>> sums = {{0, 0}, {0, 0}, {0, 0}, {0, 0},
                                                 {},     {0, 0}, {0, 0}, {0, 0.5}};
  using Runs = std::vector<std::pair<std::int64_t, std::int64_t>>;
  EXPECT_EQ(ZeroVoteReembedder::detectRuns(counts, sums, 0.1, 0.0), (Runs{{0, 2}, {3, 6}}));
  EXPECT_EQ(ZeroVoteReembedder::detectRuns(counts, sums, 0.1, 0.25), (Runs{{3, 6}}));
  EXPECT_TRUE(ZeroVoteReembedder::detectRuns(counts, sums, 0.0, 0.0).empty());

  const auto chosen = ZeroVoteReembedder::assignment({0, 2}, {{1, 0}, {0, 1}, {0, 3}});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->clusterIndex, 1);  // the first of the equal maxima
  EXPECT_EQ(chosen->similarities.size(), 3u);
  // One unusable centroid voids the whole assignment, even with a valid one beside it.
  EXPECT_FALSE(ZeroVoteReembedder::assignment({0, 2}, {{1, 0}, {0, 0}}));  // zero centroid
  EXPECT_FALSE(ZeroVoteReembedder::assignment({0, 2}, {{1, 0, 0}}));       // length mismatch
  EXPECT_FALSE(ZeroVoteReembedder::assignment({}, {{1, 0}}));
}

TEST(OfflineReconstruction, SpeakerDatabaseAveragesEachSpeakersSegments) {
  const std::vector<TimedSpeakerSegment> segments = {
      {"S1", {1, 0}, 0, 1, 1}, {"S2", {0, 2}, 1, 2, 1}, {"S1", {3, 2}, 2, 3, 1}, {"S1", {9, 9, 9}, 3, 4, 1}};
  // S1 averages (1, 0) and (3, 2) to (2, 1). Its three-value embedding differs in length and is
  // left out of both sum and divisor; dividing by three would give (4/3, 2/3).
  const auto database = OfflineReconstruction::buildSpeakerDatabase(segments);
  EXPECT_EQ(database.at("S1"), (std::vector<float>{2, 1}));
  EXPECT_EQ(database.at("S2"), (std::vector<float>{0, 2}));
}

}  // namespace
}  // namespace rivulet
